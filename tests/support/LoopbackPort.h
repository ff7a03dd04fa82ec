#pragma once
// A TCP port free on 127.0.0.1 at the moment of asking, for a server started as another
// process with a port of our choosing (0 when none could be found).
namespace quillmar::testing {

int freeLoopbackPort();

}  // namespace quillmar::testing
