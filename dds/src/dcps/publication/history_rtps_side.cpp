#include "dcps/publication/history_rtps_side.hpp"

#include <vector>

#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"

namespace zorvane::dcps::publication {

namespace {

using infrastructure::DdsResult;
using infrastructure::fail_with;
using rtps::entities::history::SharedCacheChange;
using rtps::entities::writer::RtpsWriter;
using rtps::entities::writer::StatefulWriter;

class RtpsWriterSide final : public HistoryRtpsSide {
 public:
  // Whether the writer is stateful is fixed when it is made: decided once, not per sample.
  explicit RtpsWriterSide(std::weak_ptr<RtpsWriter> writer)
      : writer_(std::move(writer)), stateful_(is_stateful(writer_)) {}

  DdsResult<void> push(SharedCacheChange change) override {
    auto writer = reach();
    if (!writer) return tl::unexpected(writer.error());
    return push_to(std::move(change), **writer);
  }

  DdsResult<void> pull(SharedCacheChange change) override {
    return pull_all(std::span<const SharedCacheChange>(&change, 1));
  }

  DdsResult<void> pull_all(std::span<const SharedCacheChange> changes) override {
    auto writer = reach();
    if (!writer) return tl::unexpected(writer.error());
    // The removal's command only withdraws readers' requests for the change (a stateless
    // writer keeps none): with none asked for, there is nothing to post. A request that comes
    // after this look is answered with a GAP, as one that comes after the command would be.
    if (stateful_) {
      static_cast<const StatefulWriter&>(**writer).requested_among(changes, requested_);
    } else {
      requested_.assign(changes.size(), false);
    }
    (*writer)->writer_cache()->lock()->remove_changes(changes, requested_);
    return {};
  }

  DdsResult<bool> acked_by_all(types::SequenceNumber sn) const override {
    auto writer = reach();
    if (!writer) return tl::unexpected(writer.error());
    if (!stateful_) return fail_with("Failed to downcast to StatefulWriter");
    return static_cast<const StatefulWriter&>(**writer).is_acked_by_all(sn);
  }

  DdsResult<void> keeps_acknowledgements() const override {
    auto writer = reach();
    if (!writer) return tl::unexpected(writer.error());
    if (!stateful_) return fail_with("Failed to downcast to StatefulWriter");
    return {};
  }

  void request_acknowledgement() override {
    const auto writer = writer_.lock();
    if (writer && stateful_) static_cast<StatefulWriter&>(*writer).ask_for_acknowledgement();
  }

 private:
  DdsResult<std::shared_ptr<RtpsWriter>> reach() const {
    auto writer = writer_.lock();
    if (!writer) return fail_with("Failed to upgrade rtps writer weak");
    return writer;
  }

  // `writer` is held by the caller, and keeps its cache.
  DdsResult<void> push_to(SharedCacheChange change, RtpsWriter& writer) {
    const auto& cache = writer.writer_cache();
    // A reliable writer written in a burst sends the burst's changes in few datagrams.
    auto added = stateful_ ? cache->lock()->add_change_coalescing(std::move(change), writer)
                           : cache->lock()->add_change(std::move(change), writer);
    if (!added) return fail_with(added.error().to_string());
    return {};
  }

  static bool is_stateful(const std::weak_ptr<RtpsWriter>& writer) {
    const auto held = writer.lock();
    return dynamic_cast<const StatefulWriter*>(held.get()) != nullptr;
  }

  const std::weak_ptr<RtpsWriter> writer_;
  const bool stateful_;
  // Kept between removals (the history's lock orders them), so that its room is not allocated
  // again on each.
  std::vector<bool> requested_;
};

}  // namespace

std::shared_ptr<HistoryRtpsSide> rtps_writer_side(std::weak_ptr<RtpsWriter> writer) {
  return std::make_shared<RtpsWriterSide>(std::move(writer));
}

}  // namespace zorvane::dcps::publication
