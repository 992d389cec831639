// The song text format: what a good song turns into, and the line-numbered error for bad ones.
#include "tests/music/music_support.h"
#include "tools/synth/render.h"
#include "tools/synth/song.h"

#include <gtest/gtest.h>

namespace {

using namespace quillox::synth;

// Feeds song text to parseSong and checks the Song it fills in, then passes that Song to
// scheduleNotes to see pattern steps turn into notes placed on exact samples. Bad texts must give
// false and an error that opens with the line number. The first two tests share this one text, so
// a change to a step, bar count or tempo here shifts expected numbers in both. Times run through
// three units: bars in the text, beats in the Song, samples in the note events.
const char* const smallSong = R"(# two sections, a drum and a chord part
tempo 120
delay left 3/4 right 1/2 feedback 0.3
instrument kick drum
  tone 0.8
  click 0.5
  click_decay 0.02
  click_cutoff 3000
  ducker 1
end
instrument keys        # synth is the default
  unison 3
  pre_drive 2
  filter lowpass
  cutoff 1000
end
pattern beat step 1/2
  kick: x . x@0.5 .
end
pattern chords step 1
  keys: C4+Eb4+G4 - . Bb3
        D4 - - .
end
section one bars 1
  play beat
end
section two beats 8
  play chords
  play beat at 1
  automate keys.cutoff 200 4000
  automate master.gain 1 0 at 1
end
)";

TEST(SongParser, ReadsEveryPartOfASong) {
    Song song;
    std::string error;
    // ASSERT rather than EXPECT: the checks below index into vectors that hold nothing useful
    // after a failed parse.
    ASSERT_TRUE(parseSong(smallSong, &song, &error)) << error;
    EXPECT_DOUBLE_EQ(song.tempo, 120.0);
    // Fractions are accepted as numbers: 3/4 is stored as 0.75 beats.
    EXPECT_FLOAT_EQ(song.delay.leftBeats, 0.75f);
    ASSERT_EQ(song.instruments.size(), 2u);
    EXPECT_TRUE(song.instruments[0].drum);
    EXPECT_TRUE(song.instruments[0].ducker);
    EXPECT_FLOAT_EQ(song.instruments[0].clickDecay, 0.02f);
    EXPECT_FLOAT_EQ(song.instruments[0].clickCutoff, 3000.0f);
    EXPECT_FLOAT_EQ(song.instruments[1].preDrive, 2.0f);
    EXPECT_FALSE(song.instruments[1].drum);
    EXPECT_EQ(song.instruments[1].unison, 3);
    EXPECT_EQ(song.instruments[1].filter, FilterMode::LowPass);

    // The continuation line belongs to the keys' part: 8 steps of one beat.
    ASSERT_EQ(song.patterns[1].tracks.size(), 1u);
    EXPECT_DOUBLE_EQ(song.patterns[1].beats(), 8.0);

    ASSERT_EQ(song.sections.size(), 2u);
    // Section one is 1 bar of 4 beats, so section two starts at beat 4. With its own 8 beats the
    // song has 12, and at 120 BPM a beat takes half a second, giving 6 seconds.
    EXPECT_DOUBLE_EQ(song.sections[1].startBeat, 4.0);
    EXPECT_DOUBLE_EQ(song.totalBeats(), 12.0);
    EXPECT_DOUBLE_EQ(song.totalSeconds(), 6.0);
    ASSERT_EQ(song.sections[1].automations.size(), 2u);
    EXPECT_EQ(song.sections[1].automations[1].instrument, -1);   // the master
    // "at 1" counts bars from the start of the section, and atBeat stays relative to it: 1 bar is
    // 4 beats, where a position in the whole song would be 8.
    EXPECT_DOUBLE_EQ(song.sections[1].automations[1].atBeat, 4.0);
}

TEST(SongParser, PatternsBecomeNotesOnTheirSamples) {
    Song song;
    std::string error;
    ASSERT_TRUE(parseSong(smallSong, &song, &error)) << error;
    const std::vector<NoteEvent> events = scheduleNotes(song);
    const std::int64_t beat = 22050;   // 120 BPM at 44.1 kHz

    // Kicks: section one plays the 2-beat pattern twice (beats 0, 1, 2, 3); section two starts
    // it at its bar 1 (beat 8), so beats 8, 9, 10, 11.
    std::vector<std::int64_t> kicks;
    std::vector<float> kickVelocities;
    // Instruments are numbered in the order the text defines them, so 0 is kick and 1 is keys.
    for (const NoteEvent& e : events)
        if (e.instrument == 0) {
            kicks.push_back(e.start);
            kickVelocities.push_back(e.velocity);
        }
    // The pattern has four steps of half a beat and hits on steps 0 and 2, which is one kick per
    // beat. The vectors are compared whole, so the kicks must also come out in time order.
    EXPECT_EQ(kicks, (std::vector<std::int64_t>{0, beat, 2 * beat, 3 * beat, 8 * beat, 9 * beat, 10 * beat, 11 * beat}));
    EXPECT_FLOAT_EQ(kickVelocities[1], 0.5f);

    // The chord is held for two beats, the rest is silent, Bb3 lasts one beat, D4 three.
    std::vector<std::tuple<std::int64_t, std::int64_t, int>> keys;
    for (const NoteEvent& e : events)
        if (e.instrument == 1) keys.emplace_back(e.start, e.release, e.note);
    // Section two starts at beat 4. Each keys step is one beat, "-" extends the note before it and
    // "." ends it: D4 on step 4 with two holds is released at step 7.
    const std::int64_t s = 4 * beat;
    EXPECT_EQ(keys, (std::vector<std::tuple<std::int64_t, std::int64_t, int>>{
                        {s, s + 2 * beat, 60}, {s, s + 2 * beat, 63}, {s, s + 2 * beat, 67},
                        {s + 3 * beat, s + 4 * beat, 58}, {s + 4 * beat, s + 7 * beat, 62}}));
    // One onset for each kick scheduled above: 4 in each section.
    EXPECT_EQ(noteOnsetSeconds(song, "kick").size(), 8u);
}

TEST(SongParser, NoteNames) {
    // The number is 12 * (octave + 1) plus the semitone above C, so C-1 is 0 and G9 is 120 + 7 =
    // 127. G#9 would be 128, outside the range, and names without an octave, such as Ab, are
    // refused.
    const struct {
        const char* text;
        int midi;   // -1: not a note
    } cases[] = {{"A4", 69}, {"C4", 60}, {"c4", 60}, {"C#3", 49}, {"Eb5", 75}, {"Bb2", 46}, {"B3", 59},
                 {"C-1", 0}, {"G9", 127}, {"H4", -1}, {"C", -1}, {"C10", -1}, {"Ab", -1}, {"G#9", -1}, {"E#", -1}};
    for (const auto& c : cases) {
        int midi = -1;
        const bool ok = parseNoteName(c.text, midi);
        EXPECT_EQ(ok, c.midi >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(midi, c.midi) << c.text;
        }
    }
}

TEST(SongParser, MalformedTextNamesItsLine) {
    const std::string head = "tempo 140\ninstrument lead\nend\npattern p\n  lead: C4 -\nend\n";   // lines 1-6
    const struct {
        std::string text;
        int line;
        // An empty message marks a text that must parse; its line number is then not checked. Two
        // cases by their numbers: 9000 bars are 36000 beats, about 15400 s at tempo 140, far over
        // the limit; and "at 1/16" of a bar starts p at beat 0.25, leaving 0.75 beats for one full
        // pass and half of another.
        const char* message;
    } cases[] = {
        {"tempo fast\n", 1, "expected a number for tempo"},
        {"tempo 0\n", 1, "tempo must be between"},
        {"tempo 140\nvolume 3\n", 2, "unknown statement 'volume'"},
        {"instrument a\n  wobble 3\nend\n", 2, "unknown instrument setting 'wobble'"},
        {"instrument a\n  wave sawtooth\nend\n", 2, "unknown wave 'sawtooth'"},
        {"instrument a\n  cutoff 1e9\nend\n", 2, "cutoff must be between"},
        {"instrument a drum\n  click_decay 0\nend\n", 2, "click_decay must be between"},
        {"instrument a\n  pre_drive -1\nend\n", 2, "pre_drive must be between"},
        {"instrument a\nend\ninstrument a\nend\n", 3, "defined twice"},
        {"instrument a\n  gain 0.5\n", 2, "missing 'end' for the block opened on line 1"},
        {"end\n", 1, "'end' without an open block"},
        {head + "pattern q\n  bass: C4\nend\n", 8, "unknown instrument 'bass'"},
        {head + "pattern q\n  C4 D4\nend\n", 8, "must start with an instrument name"},
        {head + "pattern q\n  lead: C4 H4\nend\n", 8, "unknown note 'H4'"},
        {head + "pattern q\n  lead: C4@1.5\nend\n", 8, "velocity must be between"},
        {head + "pattern q\n  lead: . . .\nend\nsection s bars 1\n  play q\nend\n", 9, ""},   // silence is fine
        {head + "pattern q\nend\n", 8, "pattern 'q' has no steps"},
        {head + "section s bars 2\n  play nothing\nend\n", 8, "unknown pattern 'nothing'"},
        {head + "section s bars 2\n  play p at 2\nend\n", 8, "'at' lies outside the section"},
        {head + "section s bars 2\n  automate lead.wave 1 2\nend\n", 8, "cannot automate 'wave'"},
        {head + "section s bars 2\n  automate lead 1 2\nend\n", 8, "expected INSTRUMENT.PARAMETER"},
        {head + "section s bars 2\n  automate master.pan 1 2\nend\n", 8, "the master has only 'gain'"},
        {head + "section s bars 2\n  automate lead.cutoff 0 2\nend\n", 8, "automation start must be between"},
        {head + "section s minutes 2\nend\n", 7, "expected 'section NAME bars N'"},
        {head + "section s bars 2\n  repeat p\nend\n", 8, "unknown section statement 'repeat'"},
        {head, 6, "the song has no sections"},
        {"delay left 1/0\n", 1, "expected a number for left"},
        {head + "section s bars 9000\n  play p\nend\n", 9, "at most 3600 s can be rendered"},
        // A section that holds one pass and part of a second (p is 2 sixteenths: a section of 3
        // restarts it for one) restarts the pattern only to cut it: say so, unless it plays once.
        {head + "section s beats 0.75\n  play p\nend\n", 8, "starts it a second time and cuts that pass after 0.25 beats"},
        {head + "section s beats 0.75\n  play p once\nend\n", 9, ""},
        {head + "section s beats 1.25\n  play p\nend\n", 9, ""},   // a cut third pass is an ordinary loop
        {head + "section s beats 1\n  play p at 1/16\nend\n", 8, "starts it a second time"},
        {head + "pattern q\n  lead: . . C4 -\nend\nsection s beats 1.5\n  play q\nend\n", 12, ""},   // cut before its note
        {head + "section s bars 1\n  play once\nend\n", 8, "'play' needs pattern names"},
    };
    for (const auto& c : cases) {
        Song song;
        std::string error;
        const bool ok = parseSong(c.text, &song, &error);
        if (c.message[0] == '\0') {
            EXPECT_TRUE(ok) << c.text << "\n" << error;
            continue;
        }
        // A text that is wrongly accepted ends the whole test here, while a wrong line or message
        // below lets the remaining cases run.
        ASSERT_FALSE(ok) << c.text;
        EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << c.text << "\n" << error;
        // Only a fragment has to appear, which leaves the rest of the wording, such as the limits
        // of a range, free to change.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// "once": one pass from where it starts, then silence for the rest of the section.
TEST(SongParser, OncePlaysASinglePass) {
    Song song;
    std::string error;
    ASSERT_TRUE(parseSong(R"(tempo 120
instrument keys
end
pattern three step 1
  keys: C4 D4 E4
end
section s bars 4
  play three once at 1
end
)", &song, &error)) << error;
    std::vector<std::int64_t> starts;
    for (const NoteEvent& event : scheduleNotes(song)) starts.push_back(event.start);
    const std::int64_t beat = 22050;
    // "at 1" is beat 4, and the three one-beat steps fill beats 4, 5 and 6. Without "once" the 12
    // beats left in the section would hold four passes and give twelve notes.
    EXPECT_EQ(starts, (std::vector<std::int64_t>{4 * beat, 5 * beat, 6 * beat}));
}

TEST(SongParser, FileErrorsNameTheFile) {
    Song song;
    std::string error;
    // The error must carry the path as it was passed in, since there is no line to point to when
    // the file cannot be opened.
    EXPECT_FALSE(loadSongFile("no/such/song.song", &song, &error));
    EXPECT_NE(error.find("no/such/song.song: cannot open"), std::string::npos) << error;
}

TEST(SongParser, TheProductionSongsParse) {
    for (const char* name : {"vm2005-4.song", "quack.song"}) {
        Song song;
        std::string error;
        // EXPECT keeps the loop going, so a broken first song does not hide an error in the
        // second.
        EXPECT_TRUE(loadSongFile(quillox::test::songPath(name), &song, &error)) << error;
        EXPECT_FALSE(song.sections.empty()) << name;
    }
}

} // namespace
