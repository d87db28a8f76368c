// The ".Sdata"/".Ndata" texts: the writer's exact form, the reader's accepted
// forms and refusals, and golden files of generated nets.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/number.h"
#include "petri/generation.h"
#include "petri/net_files.h"
#include "petri/net_model.h"
#include "petri/net_save.h"
#include "platform/files/files.h"
#include "store/data_files.h"
#include "tests/petri/petri_fixture.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;
using petri_fixture::Network;

// Lines joined with CR LF, each ended by one.
std::string Crlf(const std::vector<std::string>& lines) {
  // Each line gets its own CR LF, so an empty list gives an empty string and an empty element
  // gives a bare blank line, which is how the blank separators between sections are spelled below.
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Places 1 .. n in a row, 20 pixels apart, each joined to the next through a
// transition between them.
store::PetriNet Chain(int n) {
  store::PetriNet net;
  // Cleared first so that the numbering starts afresh; elements are numbered from 1, and the tests
  // read them as Places[1], Transitions[1] and so on.
  petri::ClearNet(net);
  // Place k+1 lands at x = 10 + 20k. For three places that is 10, 30 and 50, matching the Ndata
  // lines "0 10 20 1" to "2 50 20 1".
  for (int k = 0; k < n; ++k) petri::Create_PLACE(net, 0, 10 + 20 * k, 20);
  for (int k = 1; k < n; ++k) {
    // Transition k sits midway between place k at 10 + 20(k-1) and place k+1 at 10 + 20k, at x =
    // 20k. Angle 0 is written as 90 degrees in the Ndata text.
    petri::Create_TRAN(net, 0, 20 * k, 20, 0);
    // ArcCount + 1 makes a new arc. Kind 0 arcs show up on the transition's line (" 0 -1  1 -1
    // 0"), not on the place's, so the place lines stay " -1 0 0".
    petri::Create_ARK(net, net.ArcCount + 1, 0, "PLACE", k, "TRAN", k);
    petri::Create_ARK(net, net.ArcCount + 1, 0, "TRAN", k, "PLACE", k + 1);
  }
  return net;
}

store::PetriNet ThreePlaceChain() { return Chain(3); }

// Everything after the place lines of a net with no transitions, tokens, generators or routing. In
// it, "-2" closes TOKEN and "-1" closes GENE.
const std::string kEmptyTail =
    Crlf({"end", "", "TRAN 0", "end", "", "TOKEN 100", "-2", "", "GENE 0", "-1", "", "generatetranZ 0"});

TEST(NetWriter, ThreePlaceChain) {
  store::PetriNet net = ThreePlaceChain();
  EXPECT_EQ(petri::FormatSdata(net), Crlf({"PLACE 3", " -1 0 0 / PLACE 0", " -1 0 0 / PLACE 1", " -1 0 0 / PLACE 2",
                                           "end", "", "TRAN 2", " 0 -1  1 -1 0 / TRAN 0", " 1 -1  2 -1 0 / TRAN 1",
                                           "end", "", "TOKEN 100", "-2", "", "GENE 0", "-1", "", "generatetranZ 0"}));
  // Ndata numbers elements from 0: place lines are "number x y radius" and transition lines are
  // "number x y degrees".
  EXPECT_EQ(petri::FormatNdata(net), Crlf({"PLACE absolute position x, y radius", "0 10 20 1", "1 30 20 1", "2 50 20 1",
                                           "", "TRAN absolute position x,y angle", "0 20 20 90", "1 40 20 90"}));
  store::PetriNet empty;
  petri::ClearNet(empty);
  // A cleared net still writes every section header, with zero counts and the empty end markers.
  EXPECT_EQ(petri::FormatSdata(empty), "PLACE 0\r\n" + kEmptyTail);
  EXPECT_EQ(petri::FormatNdata(empty),
            "PLACE absolute position x, y radius\r\n\r\nTRAN absolute position x,y angle\r\n");
}

// A net of many elements is written in parts on several threads, each part
// made in the memory of one taken before: the lines of both texts come out
// whole, once each, in order, with each place's own delay.
TEST(NetWriter, LargeNetWrittenInPartsInOrder) {
  // Large enough for the part-wise writing the comment above describes. The exact threshold is not
  // fixed here; only the resulting text is checked.
  constexpr int kPlaces = 70001;
  store::PetriNet net = Chain(kPlaces);
  // Places 1, 4, 7 and so on get delay 2.5. Written numbers start from 0, so these are places 0,
  // 3, 6, which is the p % 3 == 0 test used when building the expected lines.
  for (int p = 1; p <= kPlaces; p += 3) net.Places[static_cast<std::size_t>(p)].Delay = 2.5f;
  std::vector<std::string> lines{"PLACE " + std::to_string(kPlaces)};
  for (int p = 0; p < kPlaces; ++p)
    lines.push_back(std::string(" -1 ") + (p % 3 == 0 ? "2.5" : "0") + " 0 / PLACE " + std::to_string(p));
  lines.insert(lines.end(), {"end", "", "TRAN " + std::to_string(kPlaces - 1)});
  for (int t = 0; t + 1 < kPlaces; ++t)
    lines.push_back(" " + std::to_string(t) + " -1  " + std::to_string(t + 1) + " -1 0 / TRAN " + std::to_string(t));
  lines.insert(lines.end(), {"end", "", "TOKEN 100", "-2", "", "GENE 0", "-1", "", "generatetranZ 0"});
  EXPECT_EQ(petri::FormatSdata(net), Crlf(lines));
  std::vector<std::string> layout{"PLACE absolute position x, y radius"};
  for (int p = 0; p < kPlaces; ++p) layout.push_back(std::to_string(p) + " " + std::to_string(10 + 20 * p) + " 20 1");
  layout.insert(layout.end(), {"", "TRAN absolute position x,y angle"});
  for (int t = 0; t + 1 < kPlaces; ++t)
    layout.push_back(std::to_string(t) + " " + std::to_string(20 * (t + 1)) + " 20 90");
  EXPECT_EQ(petri::FormatNdata(net), Crlf(layout));
}

// Whole numbers of every count of digits, and negative ones, are written as
// plain decimals.
TEST(NetWriter, WholeNumbersOfEveryLength) {
  // The minimum is spelled -2147483647 - 1 because the literal 2147483648 does not fit an int32
  // before negation.
  std::vector<std::int32_t> values{0, -1, -100, 2147483647, -2147483647 - 1};
  // Each power contributes power-1, power and power+1, so every step in digit count is crossed,
  // for example 99, 100, 101, plus the negative -power.
  for (std::int32_t power = 1; power <= 1000000000; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1, -power});
    // Stops at 10^9 because multiplying by 10 again would overflow int32, which is undefined for
    // signed types.
    if (power == 1000000000) break;
  }
  store::PetriNet net;
  petri::ClearNet(net);
  std::vector<std::string> lines{"PLACE absolute position x, y radius"};
  for (std::size_t k = 0; k < values.size(); ++k) {
    // x takes values from the front and y from the back, so every value is written in both
    // columns.
    petri::Create_PLACE(net, 0, values[k], values[values.size() - 1 - k]);
    // Division truncates toward zero, so -100 gives radius -33. This also puts negative and
    // odd-length values in the radius column.
    net.Places.back().Radius = values[k] / 3;
    lines.push_back(std::to_string(k) + " " + std::to_string(values[k]) + " " +
                    std::to_string(values[values.size() - 1 - k]) + " " + std::to_string(values[k] / 3));
  }
  lines.insert(lines.end(), {"", "TRAN absolute position x,y angle"});
  EXPECT_EQ(petri::FormatNdata(net), Crlf(lines));
}

TEST(NetWriter, PlaceListsTokensGeneratorsAndRouting) {
  store::PetriNet net;
  petri::ClearNet(net);
  // Kind 3 makes place 5 a block place, which Create_PLACE gives one token of colour -1. That
  // token shows up below as " 4 -1".
  for (int k = 0; k < 9; ++k) petri::Create_PLACE(net, k == 4 ? 3 : 0, k, 0);  // place 5 a block place
  // Only transition 12 is of kind 1. Its line ends in "1 / TRAN 11", and it is the one routing
  // line.
  for (int k = 0; k < 12; ++k) petri::Create_TRAN(net, k == 11 ? 1 : 0, k, 0, 0);
  store::Arc a;
  // Arcs are pushed directly rather than made with Create_ARK, so ArcCount is raised by hand. Kind
  // -1 arcs from place 1 are listed on that place's line, as " 3 6" (transitions 4 and 7, from 0).
  a.SrcKind = "PLACE", a.SrcNo = 1, a.DstKind = "TRAN", a.ArcKind = -1;
  for (int t : {4, 7}) {
    a.DstNo = t;
    net.Arcs.push_back(a);
    ++net.ArcCount;
  }
  net.Places[1].Delay = 2.5f;
  // Place 9 writes as " 8 600", one line per token, with place numbers from 0.
  net.Places[9].Tokens = 1, net.Places[9].TokenColour = 600;
  net.Places[3].Tokens = 3, net.Places[3].TokenColour = 7;
  // The expected text shows the generator place's two tokens as " 1 0", with colour 0 rather than
  // its TokenColour 5.
  net.Places[2].IsGenerator = -1, net.Places[2].Tokens = 2, net.Places[2].TokenColour = 5;
  net.Places[2].GeneAmount = 10, net.Places[2].GeneRate = 0.01f;
  const std::string text = petri::FormatSdata(net);
  EXPECT_NE(text.find("\r\n 3 6 -1 2.5 0 / PLACE 0\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nTOKEN 100\r\n 1 0\r\n 1 0\r\n 2 7\r\n 2 7\r\n 2 7\r\n 4 -1\r\n 8 600\r\n-2\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nGENE 1\r\n 1 10 0.01\r\n-1\r\n"), std::string::npos);
  EXPECT_NE(text.find("1 / TRAN 11\r\n"), std::string::npos);
  // Routing line: transition number from 0, then five label and share pairs. The shares come from
  // the default BranchShare {0,100,0,0,0,0}.
  EXPECT_NE(text.find("\r\ngeneratetranZ 1\r\n 11 1 100 2 0 3 0 4 0 5 0\r\n"), std::string::npos);
  // FormatSdata stores the counts it wrote back into the net it is given.
  EXPECT_EQ(net.GeneCount, 1);
  EXPECT_EQ(net.GenerateTranZCount, 1);
}

// Lines far longer than the writer's line buffer (a place with thousands of
// arcs out, a transition with thousands in) come out whole.
TEST(NetWriter, LinesLongerThanTheWritersBuffer) {
  store::PetriNet net;
  petri::ClearNet(net);
  for (int x : {10, 30}) petri::Create_PLACE(net, 0, x, 20);
  petri::Create_TRAN(net, 0, 20, 20, 0);
  // 20,000 arcs each way make lines of about 40,000 characters: one " 0" per out arc on place 0's
  // line and one " 1" per in arc on transition 0's line.
  constexpr int kArcs = 20000;
  store::Arc out;
  out.SrcKind = "PLACE", out.SrcNo = 1, out.DstKind = "TRAN", out.DstNo = 1, out.ArcKind = -1;
  store::Arc in = out;
  in.SrcNo = 2, in.ArcKind = 0;
  std::string outList, inList;
  for (int k = 0; k < kArcs; ++k) {
    net.Arcs.push_back(out);
    net.Arcs.push_back(in);
    outList += " 0";
    inList += " 1";
  }
  // Arcs were pushed directly, so the count is kept equal to the table by hand.
  net.ArcCount += 2 * kArcs;
  EXPECT_EQ(petri::FormatSdata(net), Crlf({"PLACE 2", outList + " -1 0 0 / PLACE 0", " -1 0 0 / PLACE 1", "end", "",
                                           "TRAN 1", inList + " -1  -1 0 / TRAN 0", "end", "", "TOKEN 100", "-2", "",
                                           "GENE 0", "-1", "", "generatetranZ 0"}));
}

// The bitmap of the background is byte for byte the one QImage::save writes:
// rows padded to four bytes, alpha dropped, the picture's resolution, a
// colour table of 4 or 8 bits per pixel, and the formats written by Qt itself.
TEST(NetWriter, BitmapBytesAreTheBitmapQtWrites) {
  struct Case {
    int width, height;
    QImage::Format format;
    // Zero keeps the image's own resolution. Otherwise X and Y are set one apart, so a swap would
    // show.
    int dotsPerMetre;  // 0: as the image comes
    int colours;       // a picture of a colour table: how many colours (0: as many as it takes)
  };
  const Case cases[] = {{1, 1, QImage::Format_RGB32, 0, 0},          {2, 3, QImage::Format_RGB32, 0, 0},
                        {3, 2, QImage::Format_RGB32, 1234, 0},       {4, 4, QImage::Format_RGB32, 0, 0},
                        {5, 3, QImage::Format_ARGB32, 0, 0},         {7, 2, QImage::Format_ARGB32_Premultiplied, 0, 0},
                        {3, 3, QImage::Format_RGB888, 0, 0},         {6, 5, QImage::Format_Indexed8, 0, 0},
                        {9, 4, QImage::Format_Indexed8, 0, 2},       {7, 3, QImage::Format_Indexed8, 1234, 16},
                        {17, 2, QImage::Format_Indexed8, 0, 17},     {5, 5, QImage::Format_Indexed8, 0, 1},
                        {1031, 2039, QImage::Format_ARGB32, 0, 0},  // large: converted in bands
                        {1031, 2039, QImage::Format_Indexed8, 0, 5}, {1029, 2039, QImage::Format_Indexed8, 0, 200}};
  for (const Case& c : cases) {
    // Indexed cases are drawn in RGB32 and converted afterwards, because pixels are set here by
    // colour, not by table index.
    QImage image(c.width, c.height, c.format == QImage::Format_Indexed8 ? QImage::Format_RGB32 : c.format);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // With a number of colours, colour k of them; else one of x and y.
        const int k = c.colours == 0 ? x : (x * 7 + y * 3) % c.colours;
        const int j = c.colours == 0 ? y : k;
        image.setPixelColor(x, y, QColor(k * 37 % 256, j * 91 % 256, (k + j) * 53 % 256, (40 + x * 30) % 256));
      }
    }
    if (c.format == QImage::Format_Indexed8) {
      image = image.convertToFormat(QImage::Format_Indexed8);
      // A decoder leaves the padding of a row as it finds it, and Qt writes it
      // as it is: zero it, which is what this writer writes.
      for (int y = 0; y < c.height; ++y)
        std::fill(image.scanLine(y) + c.width, image.scanLine(y) + image.bytesPerLine(), 0);
    }
    if (c.dotsPerMetre != 0) {
      // Y is one more than X, so the two header fields differ.
      image.setDotsPerMeterX(c.dotsPerMetre);
      image.setDotsPerMeterY(c.dotsPerMetre + 1);
    }
    if (c.colours != 0) {
      ASSERT_EQ(image.colorCount(), c.colours);
    }
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    // Qt's own BMP writer, into memory, gives the reference bytes.
    ASSERT_TRUE(image.save(&buffer, "BMP"));
    EXPECT_EQ(petri::BitmapBytes(image), std::string(expected.constData(), static_cast<std::size_t>(expected.size())))
        << c.width << "x" << c.height << " format " << static_cast<int>(c.format) << ", " << c.colours << " colours";
  }
}

TEST(NetWriter, TokenHeaderBoundsEveryTokenLine) {
  store::PetriNet net;
  petri::ClearNet(net);
  petri::Create_PLACE(net, 0, 0, 0);
  petri::Create_PLACE(net, 0, 0, 0);
  const struct {
    std::int16_t plain, generator;
    std::int32_t header;
  } cases[] = {{0, 0, 100}, {99, 0, 100}, {100, 0, 1000}, {99, 1, 1000}, {999, 1, 10000}};
  for (const auto& c : cases) {
    net.Places[1].Tokens = c.plain;
    net.Places[2].Tokens = c.generator;
    // Generator tokens count toward the header as well, as the {99, 1} case shows.
    net.Places[2].IsGenerator = -1;
    EXPECT_EQ(petri::TokenHeaderFor(net), c.header) << c.plain << "+" << c.generator;
  }
}

TEST(NetWriter, SingleForm) {
  // Plain decimals from 0.0001 to below 10,000,000 in magnitude, with the
  // fewest of at most seven significant digits that read back; the exponent
  // form outside.
  const struct {
    float value;
    const char* text;
  } cases[] = {{0, "0"},
               {-0.0f, "0"},
               {-1, "-1"},
               {0.01f, "0.01"},
               {7.2f, "7.2"},
               {1.0f / 3, "0.3333333"},
               {-2.0f / 3, "-0.6666667"},
               {11, "11"},
               {-2, "-2"},
               {10, "10"},
               {20, "20"},
               {100, "100"},
               {60290, "60290"},
               {-60290, "-60290"},
               {6892960, "6892960"},
               {1234567, "1234567"},
               {9999999, "9999999"},
               {-9999999, "-9999999"},
               {1e7f, "1e+07"},
               {-1e7f, "-1e+07"},
               {1.5e7f, "1.5e+07"},
               {0.0001f, "0.0001"},
               {-0.0001f, "-0.0001"},
               {0.00012345f, "0.00012345"},
               {0.00009999f, "9.999e-05"},
               {0.00001f, "1e-05"},
               {123.4567f, "123.4567"},
               {3.842751f, "3.842751"},
               {0.5f, "0.5"}};
  for (const auto& c : cases) {
    const std::string text = common::FormatSingle(c.value);
    EXPECT_EQ(text, c.text) << c.value;
    float back = 0;
    // Reads the text back as a float. If the read failed, back would stay 0 and the check below
    // would fail for any non-zero case.
    std::from_chars(text.data(), text.data() + text.size(), back);
    // Seven significant digits are too few to bring back 1/3 and -2/3 exactly as floats, so only
    // these two skip the read-back check.
    const bool sevenDigitsShort = std::string_view(c.text) == "0.3333333" || std::string_view(c.text) == "-0.6666667";
    if (!sevenDigitsShort) {
      EXPECT_EQ(back, c.value) << text;  // every other text reads back as its float
    }
  }
}

// ---------------------------------------------------------------- reader ----

store::PetriNet Parse(const std::string& sdata, const std::string& ndata = "") {
  store::PetriNet net;
  // The fixed file names are what DataFileError::File reports in the refusal test.
  petri::ParseNet(net, sdata, "t.Sdata", ndata, "t.Ndata");
  return net;
}

// A layout file for `places` places and `transitions` transitions, all at (0, 0).
std::string Layout(int places, int transitions) {
  std::vector<std::string> lines{"PLACE absolute position x, y radius"};
  // Every element sits at (0, 0), with radius 1 and angle 90. The blank line before the TRAN
  // header is the writer's form.
  for (int k = 0; k < places; ++k) lines.push_back(std::to_string(k) + " 0 0 1");
  lines.push_back("");
  lines.push_back("TRAN absolute position x,y angle");
  for (int k = 0; k < transitions; ++k) lines.push_back(std::to_string(k) + " 0 0 90");
  return Crlf(lines);
}

const std::string kPlaces12 = [] {
  std::vector<std::string> lines;
  // Tabs in place of spaces, used with the "PLACE\t12" header to show that tab separates fields
  // too.
  for (int k = 0; k < 12; ++k) lines.push_back("\t-1\t0\t0");
  return Crlf(lines);
}();

TEST(NetReader, HeaderSeparatorsAndPlaceLines) {
  EXPECT_EQ(Parse("PLACE\t12\r\n" + kPlaces12 + kEmptyTail, Layout(12, 0)).PlaceCount, 12);

  // Eight transitions with no inputs, no outputs and kind 0.
  const std::string tranTail = Crlf({"end",       "",          "TRAN 8",    " -1  -1 0", " -1  -1 0",
                                     " -1  -1 0", " -1  -1 0", " -1  -1 0", " -1  -1 0", " -1  -1 0",
                                     " -1  -1 0", "end",       "",          "TOKEN 100", "-2",
                                     "",          "GENE 0",    "-1",        "",          "generatetranZ 0"});
  const store::PetriNet net =
      Parse(Crlf({"PLACE 4", " 3 6 -1 2.5 0 / PLACE 0", " -1 0 0 0 / PLACE 1", " -1 0 0 1 25 / PLACE 2", " -1 0 0"}) +
                tranTail,
            Layout(4, 8));
  ASSERT_EQ(net.ArcCount, 2);
  EXPECT_EQ(net.Arcs[1].SrcKind, "PLACE");
  EXPECT_EQ(net.Arcs[1].SrcNo, 1);
  EXPECT_EQ(net.Arcs[1].DstNo, 4);
  EXPECT_EQ(net.Arcs[2].DstNo, 7);
  EXPECT_EQ(net.Arcs[1].ArcKind, -1);
  // Fields missing from the line leave Visible, AuxValue and Active at -1 and GeneRate at -1.
  const store::Place& p1 = net.Places[1];
  EXPECT_EQ(p1.Delay, 2.5f);
  EXPECT_EQ(p1.Visible, -1);
  EXPECT_EQ(p1.AuxValue, -1);
  EXPECT_EQ(p1.GeneRate, -1.0f);
  EXPECT_EQ(p1.Active, -1);
  // A fourth field of 0 reads as Visible 0. "1 25" reads as Visible -1 with AuxValue 25.
  EXPECT_EQ(net.Places[2].Visible, 0);
  EXPECT_EQ(net.Places[3].Visible, -1);
  EXPECT_EQ(net.Places[3].AuxValue, 25);
  EXPECT_EQ(net.Places[4].Visible, -1);
}

TEST(NetReader, TransitionsTokensGeneratorsAndShares) {
  const std::string places =
      Crlf({"PLACE 7", " -1 0 0", " -1 0 0", " -1 0 0", " -1 0 0", " -1 0 0", " -1 0 0", " -1 0 0", "end", ""});
  const store::PetriNet net = Parse(places + Crlf({"TRAN 12",
                                                   " 0 1 -1  2 -1 0 / TRAN 0",
                                                   " -1  -1 0",
                                                   " -1  -1 0",
                                                   " -1  -1 0",
                                                   " -1  -1 0",
                                                   " -1  -1 0",
                                                   " -1  -1 0",
                                                   " -1  -1 0",
                                                   " -1  -1 0",
                                                   " -1  -1 0",
                                                   " -1  -1 0",
                                                   " -1  -1 1 / TRAN 11",
                                                   "end",
                                                   "",
                                                   "TOKEN 100",
                                                   " 4 -1",
                                                   " 4 -1",
                                                   " 4 -1 6 600",
                                                   " 1 3 -2",
                                                   "",
                                                   "GENE 1",
                                                   " 2 10 0.01",
                                                   "-1",
                                                   "",
                                                   "generatetranZ 2",
                                                   " 11 1 1 2 0 3 0 4 0 5 0",
                                                   " 10 40 30 20 10 0"}),
                                    Layout(7, 12));
  ASSERT_EQ(net.ArcCount, 3);
  EXPECT_EQ(net.Arcs[1].SrcNo, 1);
  EXPECT_EQ(net.Arcs[2].SrcNo, 2);
  EXPECT_EQ(net.Arcs[3].SrcKind, "TRAN");
  EXPECT_EQ(net.Arcs[3].DstNo, 3);
  EXPECT_EQ(net.Arcs[3].ArcKind, 0);
  const store::Transition& t1 = net.Transitions[1];
  EXPECT_EQ(t1.Visible, -1);
  EXPECT_EQ(t1.BarLength, 5);
  EXPECT_EQ(t1.BranchShare[1], 100);
  EXPECT_EQ(net.Places[5].Tokens, 3);
  EXPECT_EQ(net.Places[7].Tokens, 1);
  EXPECT_EQ(net.Places[7].TokenColour, 600);
  EXPECT_EQ(net.Places[2].Tokens, 1);  // " 1 3 -2": a token, its colour, then the end
  EXPECT_EQ(net.Places[2].TokenColour, 3);
  EXPECT_EQ(net.Places[3].IsGenerator, -1);
  EXPECT_EQ(net.Places[3].GeneAmount, 10);
  EXPECT_EQ(net.Places[3].GeneRate, 0.01f);
  // Slot 0 stays unused, so the list holds 1-based place numbers after it.
  EXPECT_EQ(net.GenePlaces, (std::vector<std::int32_t>{0, 3}));
  // Shares are read by position, so a share equal to its label is a share.
  EXPECT_EQ(net.Transitions[12].BranchShare, (std::array<std::int16_t, 6>{0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(net.Transitions[11].BranchShare, (std::array<std::int16_t, 6>{0, 40, 30, 20, 10, 0}));
  EXPECT_EQ(net.GenerateTranZList, (std::vector<std::int32_t>{0, 12, 11}));
}

TEST(NetReader, EarlySectionEndsAndValuesThatCouldNotBeWrittenBack) {
  const std::string head = Crlf({"PLACE 3", " -1 0 0", " -1 0 0", " -1 0 0", "end", "", "TRAN 0", "end", ""});
  const std::string layout = Layout(3, 0);
  // " 2 10 -1" ends the GENE section with the rate unset; the closing "-1"
  // line a written file has after it belongs to the section.
  for (const char* closing : {"", "-1\r\n"}) {
    store::PetriNet net =
        Parse(head + Crlf({"TOKEN 100", " 0 -2", "", "GENE 1", " 2 10 -1"}) + closing + Crlf({"", "generatetranZ 0"}),
              layout);
    // " 0 -2" gives place 1 a token; the end marker cuts the pair, leaving colour 0.
    EXPECT_EQ(net.Places[1].Tokens, 1);
    EXPECT_EQ(net.Places[1].TokenColour, 0);
    EXPECT_EQ(net.Places[3].IsGenerator, -1);
    EXPECT_EQ(net.Places[3].GeneAmount, 10);
    EXPECT_EQ(net.Places[3].GeneRate, -1.0f);
    // Whatever was read is written and read again; the text must come out the same the second
    // time.
    const std::string written = petri::FormatSdata(net);
    store::PetriNet again = Parse(written, layout);
    EXPECT_EQ(petri::FormatSdata(again), written);
  }
  // The same values in another spelling would end the section when written.
  EXPECT_THROW(Parse(head + Crlf({"TOKEN 100", " 0 -2.0", "-2", "", "GENE 0", "-1", "", "generatetranZ 0"}), layout),
               store::DataFileError);
  EXPECT_THROW(Parse(head + Crlf({"TOKEN 100", "-2", "", "GENE 1", " 2 -1.0 3", "-1", "", "generatetranZ 0"}), layout),
               store::DataFileError);
}

TEST(NetReader, NdataPlacesByNumberAndBarEnds) {
  const std::string sdata = Crlf({"PLACE 2", " -1 0 0", " -1 0 0", "end", "", "TRAN 1", " -1  -1 0", "end", "",
                                  "TOKEN 100", "-2", "", "GENE 0", "-1", "", "generatetranZ 0"});
  const store::PetriNet net = Parse(sdata, Crlf({"PLACE absolute position x, y radius", "1 30 40 2", "0\t10\t20\t1", "",
                                                 "", "TRAN absolute position x,y angle", "0 20 20 -90"}));
  EXPECT_EQ(net.Places[1].X, 10);
  EXPECT_EQ(net.Places[2].Y, 40);
  EXPECT_EQ(net.Places[2].Radius, 2);
  const store::Transition& t = net.Transitions[1];
  EXPECT_EQ(t.AngleDeg, -90);
  // At -90 degrees the bar ends lie 2 pixels above and below the centre (20, 20).
  EXPECT_EQ(t.End1X, 20);
  EXPECT_EQ(t.End1Y, 22);
  EXPECT_EQ(t.End2X, 20);
  EXPECT_EQ(t.End2Y, 18);
}

TEST(NetReader, RefusesWhatItCannotTrust) {
  const struct {
    std::string sdata;
    std::int64_t line;
  } cases[] = {
      {"PLACE 5\r\n -1 0 0\r\n", 1},                   // count beyond the file
      {"PLACE\r\n", 1},                                // no count
      {"PLACE 1\r\n 7 -1 0 0\r\n" + kEmptyTail, 2},    // arc to a missing transition
      {"PLACE 1\r\n 0 -1 x 0\r\n" + kEmptyTail, 2},    // not a number
      {"PLACE 1\r\n 0 0 0\r\n" + kEmptyTail, 2},       // arc list without -1
      {"PLACE 1\r\n -1 0 99999\r\n" + kEmptyTail, 2},  // flag beyond 16 bits
      {"PLACE 0\r\n" + Crlf({"end", "", "TRAN 1", " 3 -1  -1 0", "end", "", "TOKEN 100", "-2", "", "GENE 0", "-1", "",
                             "generatetranZ 0"}),
       5},
      {"PLACE 0\r\n" +
           Crlf({"end", "", "TRAN 0", "end", "", "TOKEN 1", " 0 5", "-2", "", "GENE 0", "-1", "", "generatetranZ 0"}),
       8},  // token of a missing place
      {"PLACE 1\r\n -1 0 0\r\n" +
           Crlf({"end", "", "TRAN 0", "end", "", "TOKEN 1", " 0 5", "-2", "", "GENE 0", "-1", "", "generatetranZ 0"}),
       9},  // the TOKEN section overruns its count
      {"PLACE 1\r\n -1 0 0\r\n" + Crlf({"end", "", "TRAN 0", "end", "", "TOKEN 100", "-2", "", "GENE 1", " 0 1 1",
                                        " 0 1 1", "-1", "", "generatetranZ 0"}),
       13},  // more generator lines than counted
      {"PLACE 0\r\n" + Crlf({"end", "", "TRAN 0", "end", "", "TOKEN 100", "-2", "", "GENE 0", "-1", "",
                             "generatetranZ 1", " 0 1 100 2 0 3 0 4 0 5 0"}),
       14},  // routing line of a missing transition
      {"PLACE 0\r\n" + Crlf({"end", "", "TRAN 0", "end", "", "TOKEN 100", "-2"}), 9},  // ends early
  };
  for (const auto& c : cases) {
    try {
      // The layout is empty, which matches the nets with no places or transitions. The other cases
      // are refused on their Sdata text.
      Parse(c.sdata, "PLACE absolute position x, y radius\r\n\r\nTRAN absolute position x,y angle\r\n");
      ADD_FAILURE() << "accepted: " << c.sdata;
    } catch (const store::DataFileError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.sdata << "\n" << e.what();
      EXPECT_EQ(e.File(), fs::path("t.Sdata"));
    }
  }
  // The layout file is checked as well: a place number beyond the table.
  const std::string one = "PLACE 1\r\n -1 0 0\r\n" + kEmptyTail;
  // Place number 1 is out of range in a net of one place, which is numbered 0.
  EXPECT_THROW(Parse(one, "PLACE absolute position x, y radius\r\n1 0 0 1\r\n"), store::DataFileError);
  // The y value is beyond the int32 range.
  EXPECT_THROW(Parse(one, "PLACE absolute position x, y radius\r\n0 0 999999999999 1\r\n"), store::DataFileError);
}

TEST(NetReader, FailedReadLeavesTheNet) {
  store::PetriNet net = ThreePlaceChain();
  const store::PetriNet before = net;
  // The input stops after the header, so the parse throws. The net passed in must compare equal to
  // its earlier copy.
  EXPECT_THROW(petri::ParseNet(net, "PLACE 9\r\n", "a", "", "b"), store::DataFileError);
  EXPECT_EQ(net, before);
}

// ---------------------------------------------------------------- golden ----

struct GoldenCase {
  const char* name;
  // A capture-free lambda converts to this function pointer. The blocks flag is passed as
  // BuildPetriNet's third argument, which is the only difference between the two "two_road_node"
  // cases.
  store::DataStore (*network)();
  bool blocks;
};

const GoldenCase kGolden[] = {
    {"dead_end_pair",
     [] {
       return Network({{20, 50}, {120, 50}}, {{1, 2}});
     },
     false},
    {"border_dead_end",
     [] {
       return Network({{5, 50, true}, {105, 80}}, {{1, 2}});
     },
     false},
    {"two_road_node",
     [] {
       return Network({{20, 50}, {80, 50}, {80, 110}}, {{1, 2}, {2, 3}});
     },
     false},
    {"two_road_node_blocks",
     [] {
       return Network({{20, 50}, {80, 50}, {80, 110}}, {{1, 2}, {2, 3}});
     },
     true},
    {"four_road_node",
     [] {
       return Network({{100, 100}, {40, 100}, {160, 100}, {100, 40}, {100, 160}}, {{1, 2}, {1, 3}, {1, 4}, {1, 5}});
     },
     false},
    {"three_road_border_node",
     [] {
       return Network({{100, 5, true}, {40, 60}, {160, 60}, {100, 80}}, {{1, 2}, {1, 3}, {4, 1}});
     },
     false},
    {"evacuees",
     [] {
       return Network({{0, 100}, {100, 100}, {50, 100, false, true}, {80, 100, false, true}}, {{1, 2}},
                      {{50, 130, 1, 3}, {80, 70, 1, 4}});
     },
     false},
};

std::string ReadOrUpdate(const fs::path& golden, const std::string& actual) {
  const char* update = std::getenv("VARMO_UPDATE_GOLDEN");
  // With the variable set to 1, the golden file is first rewritten from the actual text, so the
  // comparison then passes. The file is written in binary so the CR LF endings are kept.
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << actual;
  }
  // A missing file yields a message that can never equal the text, so the check fails and shows
  // the hint.
  if (!fs::exists(golden)) return "(missing " + golden.string() + "; run with VARMO_UPDATE_GOLDEN=1)";
  return platform::ReadWholeFile(golden);
}

TEST(NetGolden, GeneratedNetsMatchAndSurviveARoundTrip) {
  // The golden files are read from the source tree, not the build folder.
  const fs::path folder = test_support::SourcePath("tests/petri") / "golden";
  std::vector<std::pair<std::string, store::PetriNet>> nets;
  for (const GoldenCase& c : kGolden) {
    store::DataStore s = c.network();
    petri::BuildPetriNet(s, petri_fixture::DefaultLane(), c.blocks);
    // The cast keeps only the PetriNet part of the DataStore, and that part is what gets copied.
    nets.emplace_back(c.name, static_cast<store::PetriNet&>(s));
  }
  store::PetriNet empty;
  petri::ClearNet(empty);
  nets.emplace_back("empty", empty);
  for (auto& [name, net] : nets) {
    SCOPED_TRACE(name);
    const std::string sdata = petri::FormatSdata(net);
    const std::string ndata = petri::FormatNdata(net);
    EXPECT_EQ(sdata, ReadOrUpdate(folder / (name + ".Sdata"), sdata));
    EXPECT_EQ(ndata, ReadOrUpdate(folder / (name + ".Ndata"), ndata));
    store::PetriNet back;
    // Parsing its own output and writing it again must give back the same texts and counts.
    petri::ParseNet(back, sdata, name + ".Sdata", ndata, name + ".Ndata");
    EXPECT_EQ(petri::FormatSdata(back), sdata);
    EXPECT_EQ(petri::FormatNdata(back), ndata);
    EXPECT_EQ(back.PlaceCount, net.PlaceCount);
    EXPECT_EQ(back.ArcCount, net.ArcCount);
  }
}

}  // namespace
