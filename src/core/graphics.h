#pragma once

#include <string_view>

namespace shell {

// True when an OpenGL renderer name is one of the rasterisers that run on the processor: Mesa's
// llvmpipe, softpipe and swrast ("Software Rasterizer"), and SwiftShader. These are what a
// desktop without a usable graphics processor (a virtual machine, a remote or virtual display)
// offers as OpenGL; the letter case of the name does not matter.
bool is_software_gl_renderer(std::string_view renderer);

}  // namespace shell
