// Fuzzes the walk over a picture file before it is decoded
// (platform/pictures/picture_headers.h) over any bytes: it must answer without a crash,
// a hang or a read out of bounds, and the same for the file and for its bytes
// in memory. The input is the whole file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/pictures/picture_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("picture", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const platform::PictureWalk walk = platform::WalkPicture(fd, size, bytes.substr(0, 64));
  const std::string_view format = walk.format;
  if (!format.empty() && format != "JPEG" && format != "PNG" && format != "GIF" && format != "BMP") std::abort();
  if (format.empty() && walk.fault != platform::PictureFault::kNone) std::abort();
  // The bytes held in memory are judged as the file is.
  const platform::PictureWalk inMemory = platform::WalkPicture(bytes);
  if (inMemory.format != format || inMemory.fault != walk.fault || inMemory.detail != walk.detail ||
      inMemory.jpegSize != walk.jpegSize || inMemory.jpegLayout.wholeImage != walk.jpegLayout.wholeImage)
    std::abort();
  ::close(fd);
  return 0;
}
