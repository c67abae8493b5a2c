// Cost of loading XML type definitions: a document of n structures, each holding the one
// before it, per type at n = 10 and n = 1000 (the load must stay linear: the two per-type
// figures within 2x); and a 1 MiB document of varied types, loaded whole beside pugixml's parse
// of the same text alone (the checks and type objects must not dominate: within 3x).
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>

#include "config/xml/xml_type_registry.hpp"

namespace {

using zorvane::config::xml::XmlTypeRegistry;

// S0 { int32 v }, Si { S(i-1) inner; int32 v }.
std::string chain(std::size_t n) {
  std::string text = "<types><module name='bench'>";
  for (std::size_t i = 0; i < n; ++i) {
    text += "<struct name='S" + std::to_string(i) + "'>";
    if (i > 0) {
      text += "<member name='inner' type='nonBasic' nonBasicTypeName='S" + std::to_string(i - 1) +
              "'/>";
    }
    text += "<member name='v' type='int32'/></struct>";
  }
  return text + "</module></types>";
}

// Modules of enumerations, typedefs, unions and structures with keys, bounded strings,
// sequences, arrays, maps and references to the module's earlier types, written one element a
// line and indented as type files are, up to `bytes`.
std::string varied(std::size_t bytes) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dds>\n  <types>\n";
  auto line = [&](int indent, const std::string& element) {
    text.append(static_cast<std::size_t>(indent) * 2, ' ').append(element).append("\n");
  };
  for (std::size_t m = 0; text.size() < bytes; ++m) {
    line(2, "<module name=\"telemetry_" + std::to_string(m) + "\">");
    line(3, "<const name=\"NAME_LENGTH\" type=\"int32\" value=\"32\"/>");
    line(3, "<enum name=\"SensorKind\">");
    for (const char* e : {"TEMPERATURE", "PRESSURE", "HUMIDITY"}) {
      line(4, std::string("<enumerator name=\"") + e + "\"/>");
    }
    line(3, "</enum>");
    line(3, "<typedef name=\"SensorName\" type=\"string\" stringMaxLength=\"NAME_LENGTH\"/>");
    line(3, "<union name=\"Calibration\">");
    line(4, "<discriminator type=\"nonBasic\" nonBasicTypeName=\"SensorKind\"/>");
    line(4, "<case>");
    line(5, "<caseDiscriminator value=\"TEMPERATURE\"/>");
    line(5, "<member name=\"offset_kelvin\" type=\"float64\"/>");
    line(4, "</case>");
    line(4, "<case>");
    line(5, "<caseDiscriminator value=\"default\"/>");
    line(5, "<member name=\"label\" type=\"nonBasic\" nonBasicTypeName=\"SensorName\"/>");
    line(4, "</case>");
    line(3, "</union>");
    for (std::size_t s = 0; s < 20; ++s) {
      line(3, "<struct name=\"Reading" + std::to_string(s) + "\" extensibility=\"appendable\">");
      line(4, "<member name=\"sensor_id\" type=\"int32\" key=\"true\"/>");
      line(4, "<member name=\"sensor_name\" type=\"nonBasic\" nonBasicTypeName=\"SensorName\"/>");
      line(4, "<member name=\"kind\" type=\"nonBasic\" nonBasicTypeName=\"SensorKind\"/>");
      line(4,
           "<member name=\"calibration\" type=\"nonBasic\" nonBasicTypeName=\"Calibration\" "
           "optional=\"true\"/>");
      line(4, "<member name=\"samples\" type=\"float64\" sequenceMaxLength=\"100\"/>");
      line(4, "<member name=\"grid\" type=\"int16\" arrayDimensions=\"4,NAME_LENGTH\"/>");
      line(4, "<member name=\"attributes\" type=\"string\" key_type=\"string\"/>");
      if (s > 0) {
        line(4, "<member name=\"previous\" type=\"nonBasic\" nonBasicTypeName=\"Reading" +
                    std::to_string(s - 1) + "\"/>");
      }
      line(3, "</struct>");
    }
    line(2, "</module>");
  }
  return text + "  </types>\n</dds>\n";
}

void load_text(benchmark::State& state, const std::string& text, std::size_t types) {
  for (auto _ : state) {
    XmlTypeRegistry registry;
    auto loaded = registry.load_str(text);
    if (!loaded) {
      state.SkipWithError(loaded.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(registry.type_count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * types));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ChainLoad(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  load_text(state, chain(n), n);
}
BENCHMARK(BM_ChainLoad)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

const std::string& one_mebibyte() {
  static const std::string text = varied(std::size_t{1} << 20);
  return text;
}

void BM_VariedLoad(benchmark::State& state) {
  XmlTypeRegistry counted;
  (void)counted.load_str(one_mebibyte());
  load_text(state, one_mebibyte(), counted.type_count());
}
BENCHMARK(BM_VariedLoad)->Unit(benchmark::kMillisecond);

void BM_VariedPugixmlParseAlone(benchmark::State& state) {
  const std::string& text = one_mebibyte();
  for (auto _ : state) {
    pugi::xml_document document;
    benchmark::DoNotOptimize(
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_VariedPugixmlParseAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
