// Decoding ahead: a worker thread extracts and decodes the images of the media (the archives or
// a content folder) while the main thread loads the scene and uploads textures, and the texture
// manager takes each image from here when it is ready instead of decoding it itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "textures/image_decoder.h"

namespace velmora::textures {

enum class ImageKind;

// Starts the worker over the TGA and JPEG entries of archive A, then those of B that A lacks
// (the media store's order). The archives' bytes must stay valid until stopImagePrefetch.
void startImagePrefetch(std::span<const std::uint8_t> archiveA, std::span<const std::uint8_t> archiveB);

// The same over the TGA and JPEG files under a content folder (--content, installed interiors),
// matched by their path inside it. Names that two files share but for case are left to the store.
void startFolderImagePrefetch(const std::string& folder);

// The decoded image of the archive entry that name matches (ASCII case and slash kind ignored),
// as kind: ready, waited for while the worker is on it, or decoded here when it has not come
// to it yet. Nothing when there is no such entry, it does not decode as kind, or it was
// handed out before (each image goes once): the caller then loads the name the usual way.
std::optional<DecodedImage> takePrefetchedImage(const std::string& name, ImageKind kind);

// Stops the worker after its current image, waits for it, and frees what nobody took.
void stopImagePrefetch();

}  // namespace velmora::textures
