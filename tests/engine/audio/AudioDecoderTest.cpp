// Sound files to PCM: the wave reader's accepted and refused forms, the choice of reader by
// extension, and MP3 decoding that gives back exactly the samples that were encoded.

#include "AudioTestSupport.h"
#include "audio/AudioDecoder.h"

namespace audio_test {
namespace {

using AudioDecoding = LoopbackTest;

std::vector<unsigned char> bytesOf(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

TEST_F(AudioDecoding, TheWaveReaderRefusesWhatOpenALCannotTakeAndBrokenFiles) {
    const std::string data = pcm16(sine(100, 440, 1000));
    std::string oddChunk = waveBytes(WaveSpec(), data);
    oddChunk.insert(12, std::string("LIST\xff\xff\x00\x00", 8));  // claims 65535 bytes
    struct Case {
        const char* what;
        std::string bytes;
        const char* why;
    };
    WaveSpec deep, bigEndian, threeChannels, floats, runsOver;
    deep.bits = 24;
    bigEndian.riff = "RIFX";
    threeChannels.channels = 3;
    floats.formatTag = 3;
    runsOver.dataSizeOverride = 1000000;
    const Case cases[] = {
        {"24-bit", waveBytes(deep, data), "only 8 or 16 bits"},
        {"big-endian", waveBytes(bigEndian, data), "big-endian"},
        {"AIFF (big-endian)", "FORM" + std::string(4, '\0') + "AIFF" + data, "big-endian"},
        {"3 channels", waveBytes(threeChannels, data), "more than 2 channels"},
        {"float samples", waveBytes(floats, data), "not linear PCM"},
        {"data past the end", waveBytes(runsOver, data), "runs past the end"},
        {"chunk past the end", oddChunk, "runs past the end"},
        {"no data chunk", waveBytes(WaveSpec(), data).substr(0, 36), "no data chunk"},
        {"a few bytes", "RIFF", "too short"},
        {"not a wave", std::string(64, 'x'), "not a RIFF wave file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        DecodedAudio out;
        EXPECT_FALSE(decodeAudioData(bytesOf(c.bytes), "case.wav", &out));
        EXPECT_TRUE(log.contains(std::string("AUDIO: cannot read \"case.wav\" (")) && log.contains(c.why))
            << (LogCapture::lines().empty() ? "(nothing logged)" : LogCapture::lines().back());
    }
}

TEST_F(AudioDecoding, WaveFormatsMapToOpenALFormats) {
    struct Case {
        uint16_t channels, bits;
        ALenum format;
    };
    const std::string data(4 * 441, '\x10');
    for (const Case& c : {Case{1, 8, AL_FORMAT_MONO8}, Case{1, 16, AL_FORMAT_MONO16},
                          Case{2, 8, AL_FORMAT_STEREO8}, Case{2, 16, AL_FORMAT_STEREO16}}) {
        WaveSpec w;
        w.channels = c.channels;
        w.bits = c.bits;
        w.rate = 22050;
        DecodedAudio out;
        ASSERT_TRUE(decodeAudioData(bytesOf(waveBytes(w, data)), "x.wav", &out))
            << c.channels << "x" << c.bits;
        EXPECT_EQ(out.format.alFormat(), c.format);
        EXPECT_EQ(out.format.sampleRate, 22050);
        EXPECT_EQ(out.data.size(), data.size());
        EXPECT_EQ(out.data.front(), 0x10);
    }
    // A chunk of odd size is padded, and what follows it is still found.
    std::string padded = waveBytes(WaveSpec(), pcm16({1, 2, 3}));
    padded.insert(12, std::string("note\x03\x00\x00\x00"
                                  "abc\0",
                                  12));
    DecodedAudio out;
    ASSERT_TRUE(decodeAudioData(bytesOf(padded), "x.wav", &out));
    EXPECT_EQ(out.data.size(), 6u);
}

TEST_F(AudioDecoding, TheExtensionPicksTheReader) {
    struct Case {
        const char* name;
        bool wave;
    };
    for (const Case& c :
         {Case{"a.wav", true}, Case{"a.WAV", true}, Case{"dir.x/a.Wav", true}, Case{"noext", true},
          Case{"dir.mp3/noext", true}, Case{"a.mp3", false}, Case{"a.ogg", false}}) {
        EXPECT_EQ(AudioDecoder::usesWaveReader(c.name), c.wave) << c.name;
    }
    // A wave named ".mp3" goes to the MP3 decoder, which finds no MPEG frames in it.
    const std::string wave = waveBytes(WaveSpec(), pcm16(sine(4410, 440, 1000)));
    DecodedAudio out;
    EXPECT_TRUE(decodeAudioData(bytesOf(wave), "upper.WAV", &out));
    LogCapture log;
    EXPECT_FALSE(decodeAudioData(bytesOf(std::string(2000, '\0')), "zeros.mp3", &out));
    EXPECT_TRUE(log.contains("AUDIO: cannot decode \"zeros.mp3\""));
}

TEST_F(AudioDecoding, AnMp3DecodesToAsManySamplesAsItsSourceWave) {
    // 0.5 s plus an odd tail, so the length is no multiple of an MP3 frame.
    const std::vector<int16_t> source = chirp(22050 + 317);
    const std::string mp3 = mp3From(monoWave(dir + "chirp.wav", source), dir + "chirp.mp3");
    DecodedAudio out;
    ASSERT_TRUE(decodeAudioFile(mp3, &out));
    EXPECT_EQ(out.format.channels, 1);
    EXPECT_EQ(out.format.bitsPerSample, 16);
    EXPECT_EQ(out.format.sampleRate, 44100);
    EXPECT_EQ(out.data.size(), source.size() * 2);
    // The same samples, within the codec's error: the decoder delay is gone, not shifted.
    const auto* decoded = reinterpret_cast<const int16_t*>(out.data.data());
    double error = 0, signal = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        error += std::pow(decoded[i] - source[i], 2);
        signal += std::pow(source[i], 2);
    }
    EXPECT_LT(error / signal, 0.01);
    // A stream decoder says how long it is before decoding.
    std::unique_ptr<AudioDecoder> stream = AudioDecoder::openFile(mp3);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->totalFrames(), static_cast<int64_t>(source.size()));
}

TEST_F(AudioDecoding, ACutMp3GivesWhatItHoldsTooMuchIsRefusedAndAMissingFileFailsWithALine) {
    const std::string mp3 = mp3From(monoWave(dir + "t.wav", chirp(44100)), dir + "t.mp3");
    std::ifstream in(mp3, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DecodedAudio out;
    ASSERT_TRUE(decodeAudioData(bytesOf(whole.substr(0, whole.size() / 2)), "half.mp3", &out));
    EXPECT_GT(out.data.size(), 0u);
    EXPECT_LT(out.data.size(), 44100u * 2);
    // The decoded size is bounded whatever the file claims: past the bound it is refused.
    {
        LogCapture log;
        EXPECT_FALSE(decodeAudioFile(mp3, &out, 20000));
        EXPECT_TRUE(log.contains("decodes to more than 20000 bytes; refused"));
        EXPECT_TRUE(decodeAudioFile(mp3, &out, 44100 * 2));  // exactly the decoded size
    }
    LogCapture log;
    EXPECT_FALSE(decodeAudioFile(dir + "nothing-here.mp3", &out));
    EXPECT_TRUE(log.contains("AUDIO:"));
    EXPECT_FALSE(decodeAudioFile("", &out));
}

}  // namespace
}  // namespace audio_test
