#pragma once

namespace pg {

class Defaults;
class Random;
class RunLoop;

// What a scene may use besides its display, handed to every scene factory by the
// program's owner. All three outlive the scenes made with them.
struct SceneServices {
  RunLoop& loop;             // timers and the clock of the scene's steps
  Random& random;            // every random choice a scene makes
  const Defaults& settings;  // read-only switches such as "testShark"
};

}  // namespace pg
