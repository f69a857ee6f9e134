// What a file says besides its samples survives apply: the speaker layout (a channel mask
// in WAV, RF64 and FLAC) and every text field, repeated ones included where the output
// holds them. Inputs are made by sox and the outputs read by ffprobe, which have their own
// readers of these formats.

#include <FLAC/metadata.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommandLineFixture.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
namespace fs = std::filesystem;

class FileTags : public CommandLine {
 protected:
  // ffprobe's name for the first stream's layout ("5.1", "quad(side)", "unknown").
  std::string LayoutName(const std::string& name) const {
    return Trimmed(Shell(std::string(BRIMVALE_FFPROBE) +
                         " -v error -show_entries stream=channel_layout -of csv=p=0 " +
                         Quoted(name))
                       .out);
  }

  // Every Vorbis comment of a FLAC file, in order, as libFLAC reads them.
  static std::vector<std::string> FlacComments(const std::string& path) {
    std::vector<std::string> comments;
    FLAC__StreamMetadata* tags = nullptr;
    if (!FLAC__metadata_get_tags(path.c_str(), &tags)) return {"(no comment block)"};
    for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i) {
      const auto& entry = tags->data.vorbis_comment.comments[i];
      comments.emplace_back(reinterpret_cast<const char*>(entry.entry), entry.length);
    }
    FLAC__metadata_object_delete(tags);
    return comments;
  }

  static std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  // Runs apply on the files, bypassed (the samples come back as they went in).
  void Apply(const std::string& in, const std::string& out) const {
    const Result result = Run("apply -q --set bypass=on " + Quoted(in) + " " + Quoted(out));
    ASSERT_EQ(0, result.status) << in << " -> " << out << ": " << result.err;
  }

  // ffmpeg decodes the whole file without a complaint.
  void ExpectDecodes(const std::string& name) const {
    const Result decoded =
        Shell(std::string(BRIMVALE_FFMPEG) + " -v error -i " + Quoted(name) + " -f null -");
    EXPECT_EQ(0, decoded.status) << name;
    EXPECT_EQ("", decoded.err) << name;
  }
};

// 5.1 as sox writes it (WAVE_FORMAT_EXTENSIBLE, mask 0x3F) and quad with side speakers
// (0x603, not FLAC's default for four channels) as ffmpeg writes it, through every output
// that keeps a mask, and back from FLAC.
TEST_F(FileTags, SpeakerLayoutSurvives) {
  ASSERT_EQ(
      0,
      Shell("sox -n -r 48000 -c 6 -b 16 " + Quoted("in-5.1.wav") + " synth 0.1 sine 440").status);
  ASSERT_EQ(0, Shell(std::string(BRIMVALE_FFMPEG) +
                     " -v error -f lavfi -i sine=d=0.1 -af 'pan=quad(side)|c0=c0|c1=c0|c2=c0|c3=c0'"
                     " -c:a pcm_s16le " +
                     Quoted("in-quad(side).wav"))
                   .status);
  for (const std::string layout : {"5.1", "quad(side)"}) {
    const std::string in = "in-" + layout + ".wav";
    ASSERT_EQ(layout, LayoutName(in)) << "the fixture";
    for (const std::string extension : {"wav", "rf64", "flac"}) {
      const std::string out = "out-" + layout + "." + extension;
      Apply(in, out);
      EXPECT_EQ(layout, LayoutName(out)) << out;
    }
    Apply("out-" + layout + ".flac", "back-" + layout + ".wav");
    EXPECT_EQ(layout, LayoutName("back-" + layout + ".wav"));
    ExpectDecodes("out-" + layout + ".flac");
  }
  // Stereo stays a plain WAV file.
  Write("stereo.wav", 2, 48000, Noise(2000, 0.5, 1));
  Apply("stereo.wav", "stereo-out.wav");
  SF_INFO info{};
  Read("stereo-out.wav", &info);
  EXPECT_EQ(SF_FORMAT_WAV, info.format & SF_FORMAT_TYPEMASK);
}

// A FLAC file's comments as sox writes them from a comment file: two COMMENTs and a name
// libsndfile knows nothing of.
TEST_F(FileTags, EveryTextFieldSurvivesRepeatedOnesIncluded) {
  Put("comments.txt",
      "TITLE=Night Drive\nCOMMENT=first take\nCOMMENT=second take\n"
      "PERFORMER=The Quiet Ones\n");
  ASSERT_EQ(0, Shell("sox -n -r 44100 -c 2 -b 16 --comment-file " + Quoted("comments.txt") + " " +
                     Quoted("in.flac") + " synth 0.5 sine 300 gain -6")
                   .status);
  const std::vector<std::string> fields = {"TITLE=Night Drive", "COMMENT=first take",
                                           "COMMENT=second take", "PERFORMER=The Quiet Ones"};
  ASSERT_EQ(fields, FlacComments(Path("in.flac"))) << "the fixture";

  // Into FLAC: every field as it was, and the audio intact after the comments went in.
  Apply("in.flac", "out.flac");
  EXPECT_EQ(fields, FlacComments(Path("out.flac")));
  EXPECT_EQ(Read("in.flac"), Read("out.flac"));
  ExpectDecodes("out.flac");
  // And again from that output, whose comment block libFLAC rewrote.
  Apply("out.flac", "again.flac");
  EXPECT_EQ(fields, FlacComments(Path("again.flac")));

  // Into WAV, which holds one of each of libsndfile's names: repeated values joined.
  Apply("in.flac", "out.wav");
  SF_INFO info{};
  SNDFILE* file = sf_open(Path("out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(nullptr, file);
  const char* title = sf_get_string(file, SF_STR_TITLE);
  const char* comment = sf_get_string(file, SF_STR_COMMENT);
  EXPECT_STREQ("Night Drive", title);
  EXPECT_STREQ("first take; second take", comment);
  sf_close(file);

  // From WAV into FLAC: libsndfile's fields under their usual names.
  Apply("out.wav", "from-wav.flac");
  EXPECT_THAT(FlacComments(Path("from-wav.flac")),
              testing::IsSupersetOf({"TITLE=Night Drive", "COMMENT=first take; second take"}));
}

// What a file keeps, a stream keeps: layouts from WAVE_FORMAT_EXTENSIBLE (sox's 5.1, and
// ffmpeg's quad with side speakers straight from its pipe) and from a FLAC stream's mask
// comment, read back by ffprobe.
TEST_F(FileTags, AStreamsSpeakerLayoutSurvives) {
  ASSERT_EQ(
      0,
      Shell("sox -n -r 48000 -c 6 -b 16 " + Quoted("in-5.1.wav") + " synth 0.1 sine 440").status);
  const std::string quad = std::string(BRIMVALE_FFMPEG) +
                           " -v error -f lavfi -i sine=d=0.1 -af "
                           "'pan=quad(side)|c0=c0|c1=c0|c2=c0|c3=c0' -c:a pcm_s16le -f ";
  struct Case {
    std::string stream;  // writes the input to standard output
    std::string layout;
  };
  const Case cases[] = {
      {"cat " + Quoted("in-5.1.wav"), "5.1"},
      {quad + "wav -", "quad(side)"},
      {quad + "wav - | " + BRIMVALE_FFMPEG + " -v error -f wav -i - -f flac -", "quad(side)"},
  };
  for (const Case& c : cases) {
    for (const std::string extension : {"wav", "flac"}) {
      const std::string out = "out." + extension;
      const Result result =
          Shell(c.stream + " | $BRIMVALE_XF apply - -q --set bypass=on " + Quoted(out));
      ASSERT_EQ(0, result.status) << c.stream << ": " << result.err;
      EXPECT_EQ(c.layout, LayoutName(out)) << c.stream << " into " << out;
    }
  }
}

// Every comment of a FLAC, Ogg Vorbis or Opus input, repeated ones included, goes into a
// FLAC output, from a file and from a stream alike; tagged by metaflac, vorbiscomment and
// opusenc.
TEST_F(FileTags, EveryCommentOfFlacAndOggInputsSurvivesFromAFileAndAStream) {
  ASSERT_EQ(
      0, Shell("sox -n -r 48000 -c 2 -b 16 " + Quoted("in.wav") + " synth 1 sine 300 " + "gain -6")
             .status);
  const std::string tags =
      "-t 'TITLE=Night Drive' -t 'COMMENT=first take' "
      "-t 'COMMENT=second take' -t 'PERFORMER=The Quiet Ones'";
  ASSERT_EQ(0, Shell("flac -s -o " + Quoted("in.flac") + " " + Quoted("in.wav") +
                     " && metaflac --remove-all-tags --set-tag='TITLE=Night Drive' "
                     "--set-tag='COMMENT=first take' --set-tag='COMMENT=second take' "
                     "--set-tag='PERFORMER=The Quiet Ones' " +
                     Quoted("in.flac"))
                   .status);
  ASSERT_EQ(0, Shell("sox " + Quoted("in.wav") + " " + Quoted("in.ogg") + " && vorbiscomment -w " +
                     tags + " " + Quoted("in.ogg"))
                   .status);
  ASSERT_EQ(0, Shell("opusenc --quiet --discard-comments --comment 'TITLE=Night Drive' "
                     "--comment 'COMMENT=first take' --comment 'COMMENT=second take' "
                     "--comment 'PERFORMER=The Quiet Ones' " +
                     Quoted("in.wav") + " " + Quoted("in.opus"))
                   .status);
  const std::vector<std::string> fields = {"TITLE=Night Drive", "COMMENT=first take",
                                           "COMMENT=second take", "PERFORMER=The Quiet Ones"};
  for (const std::string in : {"in.flac", "in.ogg", "in.opus"}) {
    const std::string input = Quoted(in);
    for (const std::string& from : {std::string(), "cat " + input + " | "}) {
      fs::remove(Path("out.flac"));
      const Result result = Shell(from + "$BRIMVALE_XF apply -q --set bypass=on " +
                                  (from.empty() ? input : "-") + " " + Quoted("out.flac"));
      ASSERT_EQ(0, result.status) << from << in << ": " << result.err;
      // (opusenc adds fields of its own, ENCODER and ENCODER_OPTIONS.)
      std::vector<std::string> written = FlacComments(Path("out.flac"));
      std::erase_if(written, [](const std::string& c) { return c.starts_with("ENCODER"); });
      EXPECT_EQ(fields, written) << from << in;
      ExpectDecodes("out.flac");
    }
  }
  // A FLAC stream re-encoded by sox, whose comments come after its own fields.
  const Result sox = Shell("sox " + Quoted("in.flac") + " -t flac - | $BRIMVALE_XF apply - -q " +
                           Quoted("sox.flac"));
  ASSERT_EQ(0, sox.status) << sox.err;
  EXPECT_THAT(FlacComments(Path("sox.flac")), testing::IsSupersetOf(fields));
}

}  // namespace
