#pragma once
#include <cmath>

namespace pg {

// How a moment of the run loop's clock becomes a value on screen:
//
//   RunLoop::now()  (media time)
//        |
//        v   content layer: t = (t_parent - beginTime) * speed + timeOffset
//   layer time  ---- the same step for every layer down the tree ----+
//        |                                                          |
//        v   animation: a = (t_layer - beginTime) * speed           |
//   [ before | active | after ]   a < 0 | 0 <= a < active | a >= active
//        |        |        \___ fill forwards/both: last value,     |
//        |        |             removedOnCompletion: nothing        |
//        |        +--- + timeOffset, wrapped by the active duration |
//        |             iteration fraction = (a mod duration) / duration
//        \___ fill backwards/both: first value                      |
//        v                                                          |
//   timing function (cubic Bézier)  ->  key frame / from-to value   |
//        v                                                          |
//   presentation value = model value overwritten by each animation  |
//                        in the order they were added  <------------+
//
// A display pauses by setting the content layer's speed to 0 and its timeOffset
// to the frozen time, so everything below stops at once and resumes exactly.

// One step of the pipeline: a parent's time into a child's.
inline double childTime(double parentTime, double beginTime, double speed, double timeOffset) {
  return (parentTime - beginTime) * speed + timeOffset;
}

}  // namespace pg
