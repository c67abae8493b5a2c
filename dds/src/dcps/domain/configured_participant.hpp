#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::dcps::topic {
class Topic;
}
namespace zorvane::dcps::publication {
class DataWriter;
class Publisher;
}  // namespace zorvane::dcps::publication
namespace zorvane::dcps::subscription {
class DataReader;
class Subscriber;
}  // namespace zorvane::dcps::subscription

namespace zorvane::dcps::domain {

class DomainParticipant;
class DomainParticipantFactory;

// The declared writers or readers of a configured participant, keyed "Group::Entity"; each
// keeps its declared name too, so that it can be found by either.
template <class Entity>
class DeclaredEntities {
 public:
  DeclaredEntities() = default;
  DeclaredEntities(DeclaredEntities&&) = default;
  DeclaredEntities& operator=(DeclaredEntities&&) = default;
  ~DeclaredEntities() { release(); }

  // Files `entity` under "group::name"; one filed there before has its handle released.
  void store(std::string_view group, std::string name, std::shared_ptr<Entity> entity);
  // The entity under exactly that key, else null.
  std::shared_ptr<Entity> by_key(std::string_view key) const;
  // The entity under that key, else the first declared with that name; null when neither.
  std::shared_ptr<Entity> by_key_or_name(std::string_view text) const;
  // The one entity whose key or declared name is `text`; null when none or several are.
  std::shared_ptr<Entity> only(std::string_view text) const;
  std::size_t size() const { return entries_.size(); }
  // Releases the handle of each and forgets them.
  void release();

 private:
  struct Entry {
    std::shared_ptr<Entity> entity;
    std::string name;
    std::size_t declared;  // position in declaration order
  };
  std::map<std::string, Entry, std::less<>> entries_;
  std::size_t next_ = 0;
};

// A participant built from a participant declaration with the topics, publishers,
// subscribers, writers and readers it declared. Owns one application handle of each entity it
// lists: dropped, it releases them, so the participant goes on running in its factory's
// retention until it is deleted; `release` deletes everything first.
//
// Not synchronised: one owner at a time. Its writers and readers carry `DynamicData`.
class ConfiguredParticipant {
 public:
  ConfiguredParticipant(std::shared_ptr<DomainParticipantFactory> factory,
                        std::shared_ptr<DomainParticipant> participant);
  ConfiguredParticipant(ConfiguredParticipant&&) noexcept;
  ConfiguredParticipant& operator=(ConfiguredParticipant&&) noexcept;
  ~ConfiguredParticipant();

  const std::shared_ptr<DomainParticipant>& participant() const { return participant_; }
  // One per distinct topic name, in no particular order.
  const std::vector<std::shared_ptr<topic::Topic>>& topics() const { return topics_; }
  // In declaration order.
  const std::vector<std::shared_ptr<publication::Publisher>>& publishers() const {
    return publishers_;
  }
  const std::vector<std::shared_ptr<subscription::Subscriber>>& subscribers() const {
    return subscribers_;
  }
  std::size_t writer_count() const { return writers_.size(); }
  std::size_t reader_count() const { return readers_.size(); }

  // The writer under "Publisher::Writer" exactly (case-sensitive), counting one application
  // handle of it; null when none.
  std::shared_ptr<publication::DataWriter> get_datawriter(std::string_view key) const;
  std::shared_ptr<subscription::DataReader> get_datareader(std::string_view key) const;
  // As above, or else the first writer (reader) declared with that bare name.
  std::shared_ptr<publication::DataWriter> find_datawriter(std::string_view key_or_name) const;
  std::shared_ptr<subscription::DataReader> find_datareader(std::string_view key_or_name) const;
  // The one writer (reader) whose key or declared name is `text`, counting one application
  // handle of it; null when none is, and when several are (a bare name declared in two groups).
  std::shared_ptr<publication::DataWriter> only_datawriter(std::string_view text) const;
  std::shared_ptr<subscription::DataReader> only_datareader(std::string_view text) const;

  // Deletes the participant's contained entities and then the participant through its
  // factory, ignoring failures of both, and releases every handle. Afterwards it lists nothing.
  void release();

 private:
  friend class DomainParticipantFactory;
  // Releases every handle it owns, the participant's last.
  void release_handles();

  std::shared_ptr<DomainParticipantFactory> factory_;
  std::vector<std::shared_ptr<topic::Topic>> topics_;
  std::vector<std::shared_ptr<publication::Publisher>> publishers_;
  std::vector<std::shared_ptr<subscription::Subscriber>> subscribers_;
  std::shared_ptr<DomainParticipant> participant_;
  DeclaredEntities<publication::DataWriter> writers_;
  DeclaredEntities<subscription::DataReader> readers_;
};

}  // namespace zorvane::dcps::domain
