#pragma once
// Where blocking work runs: one piece of work on a fresh thread that the
// caller joins at once, or a list mapped on up to 8 threads.
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/fault.hpp"

namespace ov {

namespace detail {
// Runs body on a fresh thread and joins it. A fault in body is reported
// first, then raised on the calling thread as a fault of its own.
void run_on_fresh_thread(const std::function<void()>& body);
}  // namespace detail

// Runs the work on a fresh thread, waits for it and returns its value
// unchanged. A work that can fail returns its own Result; a fault in the work
// makes the caller throw InternalFault("네트워크 작업 스레드가 예기치 않게 끝났어요.").
template <class Work>
auto run_on_network_worker(Work work) {
  using Value = std::invoke_result_t<Work&>;
  static_assert(!std::is_reference_v<Value>, "the work hands back a value, not a reference");
  if constexpr (std::is_void_v<Value>) {
    detail::run_on_fresh_thread([&] { work(); });
  } else {
    std::optional<Value> value;
    detail::run_on_fresh_thread([&] { value.emplace(work()); });
    return std::move(*value);
  }
}

// Logical processors of the machine; nothing when the count cannot be read.
std::optional<unsigned> available_processors();

// Sizes of the consecutive chunks that parallel_map cuts `count` items into,
// one thread per chunk; empty when the items are mapped on the calling thread.
std::vector<std::size_t> parallel_chunks(std::size_t count, std::optional<unsigned> processors);

// Applies fn to every item on up to 8 threads; one result per item, in item
// order. An item whose call faults is reported to the crash log and comes
// back empty; the other items are unaffected.
template <class T, class Fn>
auto parallel_map(std::vector<T> items, const Fn& fn,
                  std::optional<unsigned> processors = available_processors()) {
  using Value = std::invoke_result_t<const Fn&, T>;
  static_assert(!std::is_void_v<Value>, "parallel_map collects one value per item");
  std::vector<std::optional<Value>> results(items.size());
  // Each call writes only its own item's slot, so the threads share nothing.
  auto map_range = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      run_guarded([&] { results[i].emplace(fn(std::move(items[i]))); });
  };
  std::vector<std::size_t> chunks = parallel_chunks(items.size(), processors);
  if (chunks.empty()) {
    map_range(0, items.size());
    return results;
  }
  {
    // jthreads join on scope exit, also when starting a later one throws.
    std::vector<std::jthread> threads;
    threads.reserve(chunks.size());
    std::size_t begin = 0;
    for (std::size_t size : chunks) {
      threads.push_back(start_thread([&map_range, begin, size](std::stop_token) { map_range(begin, begin + size); }));
      begin += size;
    }
  }
  return results;
}

}  // namespace ov
