// Reading and writing a JSON document of about 1 MB.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json.h"

namespace {

using odl::json::Array;
using odl::json::Object;
using odl::json::Value;

// Diary-like records: short texts (Cyrillic, escapes), integers, floats and
// a small rich-text tree each, until the compact text reaches ~1 MB.
Value sample_document() {
  Array records;
  std::size_t bytes = 0;
  // The loop stops on size, not on a record count, so the last record carries the total to or just
  // past 1,000,000 bytes.
  for (int i = 0; bytes < 1'000'000; ++i) {
    Value text(Object{{"type", "text"},
                      {"text", "Сегодня был \"длинный\" день.\nSome ASCII text as well, number " +
                                   std::to_string(i) + "\t✓"}});
    // The same text node goes in twice, so each record holds two equal copies of it.
    Value paragraph(Object{{"type", "paragraph"}, {"content", Value(Array{text, text})}});
    // The added 0.001 keeps every score fractional: record 0 gets 0.001, record 100 gets 37.001.
    Value record(Object{{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                        {"title", "Запись " + std::to_string(i)},
                        {"revision", i},
                        {"delta", -i},
                        {"score", Value::number(i * 0.37 + 1e-3)},
                        {"favorite", i % 3 == 0},
                        {"deleted", nullptr},
                        {"document", Value(Object{{"type", "doc"},
                                                  {"content", Value(Array{paragraph})}})}});
    // Each record is written here only to measure it; the extra 1 stands for the comma between
    // array elements. This must come before the move below, which gives the record away.
    bytes += odl::json::write(record).size() + 1;
    records.push_back(std::move(record));
  }
  return Value(std::move(records));
}

// Built on the first call and kept for the whole run, so the cases share one text. Each case calls
// this before its loop, which keeps the building out of the timings.
const std::string& sample_text() {
  static const std::string text = odl::json::write(sample_document());
  return text;
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto parsed = odl::json::parse(text);
    if (!parsed.ok()) state.SkipWithError(parsed.error().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  // The tree comes from the parser, so what is written is a document as parsing leaves it.
  const Value document = odl::json::parse(sample_text()).value();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = odl::json::write(document);
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_CopyAndDestroy(benchmark::State& state) {
  const Value document = odl::json::parse(sample_text()).value();
  for (auto _ : state) {
    // The copy dies at the end of each pass, so its destruction is timed along with the copying.
    Value copy = document;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyAndDestroy)->Unit(benchmark::kMillisecond);

}  // namespace
