// Pictures made in the process for a dry run, standing in for an article's remote pictures so that image
// localisation runs and shows in the report without a request to the pictures' real addresses.
#pragma once

#include <string>
#include <string_view>

namespace kc::ecshop {

enum class PictureType { kJpeg, kPng, kGif, kWebp };

// The type a picture's address names by its file name's extension (.png, .gif, .webp; .jpg, .jpeg and anything
// else: JPEG, the type the upload form declares every picture as). Query and fragment do not count.
PictureType PictureTypeOfAddress(std::string_view url);

// The bytes of a plain light grey picture of 160 by 120 pixels in the given type.
std::string StandInPicture(PictureType type);

// StandInPicture of the type url names.
std::string StandInPictureFor(std::string_view url);

} // namespace kc::ecshop
