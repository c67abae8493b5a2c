// The writer side: a change just added to a writer's history goes to every matched reader.

#include "rtps/logic/user_logic.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> UserLogic::send_new_change(entities::writer::RtpsWriter&,
                                            entities::writer::WriterHistoryCache&) {
  return {};
}

RtpsResult<void> UserLogic::send_stateful(entities::writer::StatefulWriter&,
                                          entities::writer::WriterHistoryCache&) {
  return {};
}

RtpsResult<void> UserLogic::send_stateless(entities::writer::StatelessWriter&,
                                           entities::writer::WriterHistoryCache&) {
  return {};
}

RtpsResult<void> UserLogic::send_heartbeat_to_reader(entities::writer::StatefulWriter&,
                                                     const entities::writer::ReaderProxy&, bool,
                                                     const entities::writer::WriterHistoryCache&) {
  return {};
}

RtpsResult<void> UserLogic::send_gap_to_reader(const types::Guid&,
                                               const entities::writer::ReaderProxy&,
                                               const types::EntityId&, types::SequenceNumber,
                                               types::SequenceNumber) {
  return {};
}

}  // namespace zorvane::rtps::logic
