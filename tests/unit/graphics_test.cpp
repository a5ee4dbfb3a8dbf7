#include "core/graphics.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

TEST(SoftwareGlRenderer, TellsProcessorRasterisersFromGraphicsProcessors) {
  struct Case {
    std::string renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (Mesa Intel(R) UHD Graphics 630)", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_software_gl_renderer(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace shell
