#pragma once

#include "dcps/publication/data_writer_listener.hpp"

namespace zorvane::dcps::publication {

// The application's listener of a publisher: it hears the statuses of the publisher's writers
// after the writer's own listener (the writer's mask decides, the publisher's is not
// consulted). The participant's listener extends it, so it hears the same, last.
class PublisherListener : public DataWriterListener {};

}  // namespace zorvane::dcps::publication
