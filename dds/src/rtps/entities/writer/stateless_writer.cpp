/*
 * Builds the best-effort writer and gives the fixed answers of one that tracks no
 * acknowledgements: waiting ignores its timeout and succeeds.
 */
#include "rtps/entities/writer/stateless_writer.hpp"

#include <utility>

namespace zorvane::rtps::entities::writer {

// The locator list is allocated here and its pointer is const, so the matching methods dereference
// it without a null check.
StatelessWriter::StatelessWriter(WriterAttributes attributes, bool push_mode,
                                 types::RtpsDuration heartbeat_period)
    : WriterBase("stateless_writer", std::move(attributes)),
      reader_locators_(std::make_shared<common::Mutexed<std::vector<ReaderLocator>>>()),
      heartbeat_period_(heartbeat_period),
      push_mode_(push_mode) {}

std::string StatelessWriter::debug_string() const {
  return "StatelessWriter: " + types::debug_string(guid());
}

bool StatelessWriter::wait_for_acknowledgments(const infrastructure::Duration&) { return true; }

bool StatelessWriter::assert_liveliness() { return true; }

}  // namespace zorvane::rtps::entities::writer
