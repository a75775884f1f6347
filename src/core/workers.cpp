/*
 * Joins single jobs and plans how a list is split among threads.
 */
#include "core/workers.hpp"

#include <algorithm>

namespace ov {

void detail::run_on_fresh_thread(const std::function<void()>& body) {
  // Stays false when body throws, which is how the caller learns of it.
  bool finished = false;
  start_thread([&](std::stop_token) {
    body();
    finished = true;
  }).join();
  if (!finished) fault("네트워크 작업 스레드가 예기치 않게 끝났어요.");
}

std::optional<unsigned> available_processors() {
  unsigned count = std::thread::hardware_concurrency();
  if (count == 0) return std::nullopt;
  return count;
}

std::vector<std::size_t> parallel_chunks(std::size_t count, std::optional<unsigned> processors) {
  if (count < 2 || (processors && *processors < 2)) return {};
  std::size_t workers = processors ? std::min(*processors, 8u) : 4;
  // Rounded up, so there are never more chunks than workers: 9 items for 8 workers give 2, 2, 2,
  // 2, 1.
  std::size_t size = count / workers + (count % workers != 0 ? 1 : 0);
  std::vector<std::size_t> chunks(count / size, size);
  if (count % size != 0) chunks.push_back(count % size);
  return chunks;
}

}  // namespace ov
