#pragma once
// An ExecutionState that records every progress value the library reports, in order, so that
// tests can assert on the sequence a fit produced.

#include <cstdint>
#include <vector>

#include "GeometryTypes.h"

namespace ZuvUz::testsupport {

class RecordingState : public ExecutionState {
public:
    void SetProgress(std::int32_t value) override { values.push_back(value); }
    std::vector<std::int32_t> values;
};

}  // namespace ZuvUz::testsupport
