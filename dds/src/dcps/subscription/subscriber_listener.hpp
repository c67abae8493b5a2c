#pragma once

#include "dcps/subscription/data_reader_listener.hpp"

namespace zorvane::dcps::subscription {

class Subscriber;

// The application's listener of a subscriber: it hears the statuses of the subscriber's
// readers (the reader's own mask decides, the subscriber's is not consulted), and with new
// data first `on_data_available`, then `on_data_on_readers`. The participant's listener extends
// it, so it hears the same. Called as a reader's listener is.
class SubscriberListener : public DataReaderListener {
 public:
  virtual void on_data_on_readers(Subscriber& /*subscriber*/) {}
};

}  // namespace zorvane::dcps::subscription
