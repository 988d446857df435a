#pragma once
// Writes image files (".pxl") that the image reader decodes back to exactly the given values.
// The output depends only on the input: the same picture and options always give the same bytes.

#include <cstdint>
#include <vector>

#include "graphics/image.h"

namespace zev {

enum class ImageCoding {
  PIX1_ESCAPE,   // run-length, row order, escape byte
  PIX1_DOUBLED,  // run-length, row order, doubled bytes
  PIX5_ESCAPE,   // run-length, serpentine order, escape byte
  PIX5_DOUBLED,  // run-length, serpentine order, doubled bytes
  PIXA,          // back-references, serpentine order
  PIX5,          // the smaller of the two serpentine run-length forms
  AUTO,          // the smallest of all
};

struct ImageEncoding {
  ImageCoding coding = ImageCoding::AUTO;
  bool findMargins = true;  // code the largest uniform border as margins
  bool invert = false;      // store 255 - v for every value
};

// pixels: width * height values, row after row. 0 and the whole file in out; STATUS_BAD_PARAMETER
// for a size outside 1..32767.
int32_t encodeImage(const uint8_t* pixels, int32_t width, int32_t height,
                    const ImageEncoding& options, std::vector<uint8_t>& out);

// The same with the margins given (none when margins is null): pixels under the margins are
// taken to be the fill colour. Combined codings (PIX5, AUTO) pick as above.
int32_t encodeImageWithMargins(const uint8_t* pixels, int32_t width, int32_t height,
                               ImageCoding coding, const Margins* margins, uint8_t fill,
                               std::vector<uint8_t>& out);

// The largest border of one colour around the picture (margins all 0 when there is none), and its
// colour in fill. Among the corner colours the one leaving the smallest inner area wins, the
// lowest value on a tie.
Margins findUniformBorder(const uint8_t* pixels, int32_t width, int32_t height, uint8_t* fill);

}  // namespace zev
