// The shape type of the interoperation suite for Fast DDS, by hand (classic CDR):
//   @appendable struct ShapeType {
//     @key string<128> color; long x; long y; long shapesize; sequence<octet>
//     additional_payload_size;
//   };
// With type objects, its complete and minimal type objects are registered with the product's
// type object factory, as its code generator registers them, and the type support announces them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fastdds/dds/topic/TopicDataType.hpp>

namespace fastdds_shape {

struct Shape {
  std::string color;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t shapesize = 0;
  std::vector<std::uint8_t> additional_payload_size;
};

class ShapeTypeSupport : public eprosima::fastdds::dds::TopicDataType {
 public:
  static constexpr std::uint32_t kMaxColor = 128;
  // The samples of the tests carry no payload; larger ones are refused, not cut.
  static constexpr std::uint32_t kMaxPayload = 4096;

  // Without type objects the type is announced by its name only.
  explicit ShapeTypeSupport(bool type_objects);

  bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) override;
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override;
  std::function<std::uint32_t()> getSerializedSizeProvider(void* data) override;
  void* createData() override;
  void deleteData(void* data) override;
  bool getKey(void* data, eprosima::fastrtps::rtps::InstanceHandle_t* handle,
              bool force_md5) override;
};

// Registers the complete and minimal type objects of ShapeType with the type object factory
// (once per process).
void register_shape_type_objects();

}  // namespace fastdds_shape
