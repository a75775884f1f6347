#pragma once
// A command's result as one text: "ok <value>" or its error sentence.
#include <string>

#include "core/result.hpp"

namespace ov::test {

inline std::string outcome(const Result<std::string>& r) { return r ? "ok " + *r : r.error(); }
inline std::string outcome(const Result<>& r) { return r ? "ok" : r.error(); }

}  // namespace ov::test
