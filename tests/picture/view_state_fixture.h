// A zeroed view state of one screen kind (detected and in use), for the
// border crop's tests.
#pragma once
#include <cstring>
#include <memory>

#include "picture/view_state.h"

inline std::unique_ptr<ViewState> view_state_of_kind(int32_t kind) {
  auto s = std::make_unique<ViewState>();
  std::memset(s.get(), 0, sizeof(ViewState));
  s->detected_kind = kind;
  s->kind = kind;
  return s;
}
