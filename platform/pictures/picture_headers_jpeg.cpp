// The walk over a JPEG file before it is decoded (WalkJpeg, for
// WalkPicture), and the bytes its decoder holds besides the image.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/pictures/picture_bytes.h"
#include "platform/pictures/picture_headers.h"

namespace platform {

namespace picture_walk {

namespace {

// `walk` ended by the fault it met.
PictureWalk Found(PictureWalk walk, PictureFault fault) {
  walk.fault = fault;
  return walk;
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

std::uint32_t Big16(int high, int low) { return static_cast<std::uint32_t>(high << 8 | low); }

// The frame of a JPEG file (its first start-of-frame segment), as far as the
// walk needs it.
struct JpegFrame {
  int marker = 0;  // 0xC0 to 0xCF
  std::uint32_t width = 0, height = 0;
  JpegLayout layout;
  int ids[4] = {};  // each component's identifier
  // The 8 x 8 blocks of each component, coded alone in a scan of its own.
  std::uint64_t blocks[4] = {};
  // The units of an interleaved scan, each the blocks of every component
  // of the scan by its sampling factors.
  std::uint64_t units = 0;
};

// Reads the start-of-frame segment of `length` bytes at `pos` (after its
// length field) into `frame`; the fault it shows, if any.
PictureFault ReadJpegFrame(FileBytes& b, std::uint64_t pos, std::uint64_t length, int marker, JpegFrame& frame,
                           int& detail) {
  if (length < 8) return PictureFault::kEndsEarly;
  const int precision = b.At(pos);
  frame.marker = marker;
  frame.height = Big16(b.At(pos + 1), b.At(pos + 2));
  frame.width = Big16(b.At(pos + 3), b.At(pos + 4));
  const int components = b.At(pos + 5);
  if (marker == 0xc3 || marker == 0xc7 || marker == 0xcb || marker == 0xcf) return PictureFault::kLosslessJpeg;
  if ((marker >= 0xc5 && marker <= 0xc7) || marker >= 0xcd) return PictureFault::kHierarchicalJpeg;
  if (precision != 8) {
    detail = precision;
    return PictureFault::kJpegPrecision;
  }
  if (components != 1 && components != 3 && components != 4) {
    detail = components;
    return PictureFault::kJpegComponents;
  }
  if (length != 8 + 3 * static_cast<std::uint64_t>(components) || frame.width == 0) return PictureFault::kEndsEarly;
  if (frame.height == 0) return PictureFault::kJpegHeightLater;
  // Each component's sampling factors (1 to 4 across and down), and of them
  // the largest, which cover the whole picture.
  JpegLayout& l = frame.layout;
  l.components = components;
  for (int c = 0; c < components; ++c) {
    frame.ids[c] = b.At(pos + 6 + 3 * static_cast<std::uint64_t>(c));
    const int factors = b.At(pos + 7 + 3 * static_cast<std::uint64_t>(c));
    l.across[c] = factors >> 4;
    l.down[c] = factors & 15;
    if (l.across[c] < 1 || l.across[c] > 4 || l.down[c] < 1 || l.down[c] > 4) return PictureFault::kEndsEarly;
  }
  const std::uint64_t mostAcross = *std::max_element(l.across, l.across + components);
  const std::uint64_t mostDown = *std::max_element(l.down, l.down + components);
  for (int c = 0; c < components; ++c) {
    frame.blocks[c] = CeilDiv(CeilDiv(frame.width * static_cast<std::uint64_t>(l.across[c]), mostAcross), 8) *
                      CeilDiv(CeilDiv(frame.height * static_cast<std::uint64_t>(l.down[c]), mostDown), 8);
  }
  frame.units = CeilDiv(frame.width, 8 * mostAcross) * CeilDiv(frame.height, 8 * mostDown);
  return PictureFault::kNone;
}

// The passes over the whole image's blocks that a file's scans may have its
// decoder make, summed over the scans. The decoder goes over every block a
// scan codes, however few bytes code it: a progressive scan of AC
// coefficients, or of refining bits, codes a run of any number of blocks in
// a few bits, so a file of a few kilobytes could have it go over every block
// of a large picture thousands of times, for a minute. Encoders write far
// fewer scans: a sequential file codes each block once, cjpeg's progressive
// files take ten scans, an image editor's a few, and the scan scripts of
// libjpeg's own tools (cjpeg, jpegtran -scans) hold 100 scans at most, which
// one scan a coefficient and a bit of a grey picture already fills. Each scan
// codes each block of the image once at most, so the blocks of a tool's
// scans sum to at most 100 times the image's.
constexpr std::uint64_t kMostPasses = 100;

// What the header of a scan says of the blocks it codes.
struct JpegScan {
  int count = 0;            // of components, as its header gives it
  unsigned components = 0;  // the components it codes (bits by their place in the frame)
  std::uint64_t blocks = 0;
  // The least bits its data hold: two a block for a sequential Huffman-coded
  // scan, one for the first progressive scan of DC coefficients; else 0.
  std::uint64_t leastBits = 0;
  bool codesEveryBlock = false;  // a sequential scan, or a first progressive DC scan
};

// Reads the header of a scan, at `pos` (after its length field), of a file
// of `frame`.
JpegScan ReadJpegScan(FileBytes& b, std::uint64_t pos, const JpegFrame& frame) {
  JpegScan scan;
  const int count = b.At(pos);
  scan.count = count;
  const std::uint64_t after = pos + 1 + 2 * static_cast<std::uint64_t>(std::max(count, 0));
  const int first = b.At(after), approximation = b.At(after + 2);
  std::uint64_t alone = 0;
  int unitBlocks = 0;
  for (int k = 0; k < count; ++k) {
    const int id = b.At(pos + 1 + 2 * static_cast<std::uint64_t>(k));
    for (int c = 0; c < frame.layout.components; ++c) {
      if (frame.ids[c] != id || (scan.components & 1u << c) != 0) continue;
      scan.components |= 1u << c;
      alone = frame.blocks[c];
      unitBlocks += frame.layout.across[c] * frame.layout.down[c];
      break;
    }
  }
  scan.blocks = count == 1 ? alone : frame.units * static_cast<std::uint64_t>(unitBlocks);
  const bool huffman = frame.marker < 0xc8;
  if (frame.marker == 0xc2 || frame.marker == 0xca) {
    // A progressive scan: the first of DC coefficients codes each block.
    scan.codesEveryBlock = first == 0 && approximation >= 0 && (approximation >> 4) == 0;
    if (scan.codesEveryBlock && huffman) scan.leastBits = scan.blocks;
  } else {
    scan.codesEveryBlock = true;
    if (huffman) scan.leastBits = 2 * scan.blocks;
  }
  return scan;
}

// Counts the data bytes of a scan's entropy-coded data, from `pos` up to the
// marker that ends them (a 0xFF that is no stuffed byte, no fill byte and no
// restart marker), where it leaves `pos`; the fault when the file ends first.
std::optional<PictureFault> CountScanData(FileBytes& b, std::uint64_t& pos, std::uint64_t& coded) {
  coded = 0;
  for (;;) {
    const std::uint64_t at = b.Find(pos, 0xff);
    coded += at - pos;
    const int next = b.At(at + 1);
    if (next < 0) {
      if (b.At(at) < 0 || at + 1 == b.Size()) return PictureFault::kNoEndMarker;
      return PictureFault::kEndsEarly;
    }
    if (next == 0x00) {
      coded += 1;  // a 0xFF of the data, and the zero byte stuffed after it
      pos = at + 2;
    } else if (next >= 0xd0 && next <= 0xd7) {
      pos = at + 2;  // a restart marker
    } else if (next == 0xff) {
      pos = at + 1;  // a fill byte before a marker
    } else {
      pos = at;
      return std::nullopt;
    }
  }
}

}  // namespace

// Walks a JPEG file: its segments by their lengths, the entropy-coded data
// after each start of scan searched for the marker that ends them (a 0xFF
// that is no stuffed byte, no fill byte and no restart marker), up to the
// end-of-image marker. Bytes that are no marker where one is due are
// skipped, as the decoder skips them, from the start-of-image marker on.
//
// A Huffman-coded scan codes each 8 x 8 block of each of its components
// with one Huffman code at least for its DC coefficient, and a sequential
// one with one more for its AC coefficients (the end-of-block code when
// they are all 0), each code of one bit at least: a sequential scan holds
// two bits a block at least, a progressive DC scan (the first of a
// component's DC coefficients) one bit a block; a progressive scan of AC
// coefficients, or refining bits, can code a run of any number of blocks in
// a few bits. An encoder codes every block of every component: a sequential
// file each in one scan, a progressive one each in its first DC scan. So
// each such scan's coded bytes hold its bits, and each component comes in
// such a scan. The coded bytes are the data bytes alone: a restart marker,
// a fill byte or the zero byte after a 0xFF is no data of the scan.
// An arithmetic-coded file can code a plain picture in a few bytes (a
// decision costs far less than a bit when it is nearly certain), so no count
// of its data bounds its size.
//
// Its scans are at most kMostPasses, as a tool writes them, and the blocks
// they code, summed, at most kMostPasses times the image's, of a file of any
// coding; a file of more is refused naming its scans (`detail`: how many).
PictureWalk WalkJpeg(FileBytes& b) {
  PictureWalk walk;
  walk.format = "JPEG";
  std::optional<JpegFrame> frame;
  int scans = 0;
  unsigned covered = 0;  // the components (bits by their place in the frame) coded in a scan that codes them all
  bool tooFew = false;   // a scan holds fewer coded bits than its blocks need
  std::uint64_t passedOver = 0;  // the blocks the scans code, summed
  std::uint64_t pos = 2;         // after the start-of-image marker
  for (;;) {
    // The next marker; stray bytes before it are skipped, as the decoder does.
    pos = b.Find(pos, 0xff);
    int marker = -1;
    do {
      marker = b.At(++pos);
    } while (marker == 0xff);
    // The file ends: within the data, or after a scan where only the
    // end-of-image marker may be missing.
    if (marker < 0) return Found(walk, scans > 0 ? PictureFault::kNoEndMarker : PictureFault::kEndsEarly);
    ++pos;
    if (marker == 0xd9) break;  // end of image
    // Markers without a segment: restarts, and what is no marker at all.
    if (marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    const int high = b.At(pos), low = b.At(pos + 1);
    if (low < 0) return Found(walk, PictureFault::kEndsEarly);
    const std::uint64_t length = Big16(high, low);
    if (length < 2) return Found(walk, PictureFault::kEndsEarly);  // no segment is shorter than its length field
    if (pos + length > b.Size()) return Found(walk, PictureFault::kEndsEarly);
    if (marker == 0xde) return Found(walk, PictureFault::kHierarchicalJpeg);  // define hierarchical progression
    const bool startOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (startOfFrame && !frame) {
      frame.emplace();
      if (const PictureFault fault = ReadJpegFrame(b, pos + 2, length, marker, *frame, walk.detail);
          fault != PictureFault::kNone) {
        if (fault != PictureFault::kEndsEarly && frame->width > 0 && frame->height > 0)
          walk.jpegSize = {frame->width, frame->height};
        return Found(walk, fault);
      }
      walk.jpegSize = {frame->width, frame->height};
      walk.jpegLayout = frame->layout;
      walk.jpegLayout.progressive = marker == 0xc2 || marker == 0xca;
      walk.jpegLayout.wholeImage = walk.jpegLayout.progressive;
    }
    std::uint64_t leastBits = 0;
    if (marker == 0xda && frame) {
      const JpegScan scan = ReadJpegScan(b, pos + 2, *frame);
      // The decoder keeps the coefficients of the whole image when the
      // first scan codes some of the components only.
      if (scans == 0 && scan.count < frame->layout.components) walk.jpegLayout.wholeImage = true;
      if (scan.codesEveryBlock) covered |= scan.components;
      leastBits = scan.leastBits;
      passedOver += scan.blocks;
    }
    pos += length;
    if (marker != 0xda) continue;
    ++scans;
    std::uint64_t coded = 0;
    if (const std::optional<PictureFault> fault = CountScanData(b, pos, coded)) return Found(walk, *fault);
    if (coded < leastBits / 8 + (leastBits % 8 != 0)) tooFew = true;
  }
  if (!frame) return walk;
  // Every block of the image, each component's by its sampling factors.
  std::uint64_t imageBlocks = 0;
  for (int c = 0; c < frame->layout.components; ++c)
    imageBlocks += frame->units * static_cast<std::uint64_t>(frame->layout.across[c] * frame->layout.down[c]);
  if (static_cast<std::uint64_t>(scans) > kMostPasses || passedOver > kMostPasses * imageBlocks) {
    walk.detail = scans;
    return Found(walk, PictureFault::kJpegScans);
  }
  if (tooFew || covered != (1u << frame->layout.components) - 1) return Found(walk, PictureFault::kCannotFill);
  return walk;
}

}  // namespace picture_walk

std::uint64_t JpegDecoderBytes(const JpegLayout& layout, std::uint64_t width, std::uint64_t height) {
  using picture_walk::CeilDiv;
  if (!layout.wholeImage || layout.components <= 0) return 0;
  const std::uint64_t mostAcross = *std::max_element(layout.across, layout.across + layout.components);
  const std::uint64_t mostDown = *std::max_element(layout.down, layout.down + layout.components);
  if (mostAcross == 0 || mostDown == 0) return 0;
  std::uint64_t bytes = 0;
  for (int c = 0; c < layout.components; ++c) {
    const auto across = static_cast<std::uint64_t>(layout.across[c]);
    const auto down = static_cast<std::uint64_t>(layout.down[c]);
    bytes += CeilDiv(CeilDiv(width * across, 8 * mostAcross), across) * across *
             CeilDiv(CeilDiv(height * down, 8 * mostDown), down) * down * 128;
  }
  return bytes;
}

}  // namespace platform
