// soundgen: makes the game's sounds from a text description (assets/sounds/sounds.txt).
// Every sound is synthesised with sox and encoded with lame, both run directly (never
// through a shell). The source wave of each sound stays in the work folder beside the mp3,
// so tests can compare the two.
//
//   soundgen --description FILE --work DIR --out DIR
//
// Description format, one statement a line; '#' starts a comment:
//   sound NAME [norm DB]          begins a sound (NAME ends in ".mp3"); its peak is normalised
//                                 to DB dBFS (default -3)
//   layer ARGS... [| EFFECTS...]  one sox synth layer: ARGS are the synth effect's arguments
//                                 (length, type, frequency...), EFFECTS more sox effects
//   voice BEAT TYPE NOTE:BEATS... [| EFFECTS...]
//                                 a line of notes, one after the other, BEAT seconds a beat;
//                                 NOTE is a sox note or frequency ("C4", "440") or "-" for a
//                                 rest; each note fades in and out inside its own length, so
//                                 notes join without clicks
// A sound's layers and voices are mixed; the voices of one sound must be equally long (a
// loop of music then repeats in time). Errors name the line and stop the tool.
//
// Every step stays within full scale: the synth runs at the output rate (no resampling),
// each layer and note is made with headroom before its effects, and the mix is scaled so
// its sum cannot clip. A sample clipped on the way stays distorted whatever the level is
// brought back to afterwards, so any clipping sox reports fails the tool, naming the sound.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kRate = "44100";
constexpr double kNoteFadeIn = 0.005;
constexpr double kNoteFadeOut = 0.04;
// Below full scale for what follows a synth: filters ring over a full-scale wave, a
// resonant low-pass by up to about 4 dB. The final norm sets the level.
constexpr const char* kSynthHeadroomDb = "-8";

struct Part {
    bool voice = false;
    std::vector<std::string> synth;                     // layer: synth arguments
    double beat = 0.0;                                  // voice
    std::string type;                                   // voice: sox waveform
    std::vector<std::pair<std::string, double>> notes;  // voice: note and beats
    std::vector<std::string> effects;
    int line = 0;
};

struct Sound {
    std::string name;
    double norm = -3.0;
    std::vector<Part> parts;
    int line = 0;
};

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

bool parseNumber(const std::string& text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

// Splits "a b | c d" into the words before and after the bar.
void splitEffects(const std::vector<std::string>& all, size_t from, std::vector<std::string>* before,
                  std::vector<std::string>* after) {
    bool bar = false;
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i] == "|" && !bar) {
            bar = true;
            continue;
        }
        (bar ? after : before)->push_back(all[i]);
    }
}

bool fail(const std::string& file, int line, const std::string& why) {
    std::fprintf(stderr, "soundgen: %s line %d: %s\n", file.c_str(), line, why.c_str());
    return false;
}

bool parseVoice(const std::vector<std::string>& w, const std::string& file, int line, Part* part) {
    std::vector<std::string> rest;
    splitEffects(w, 1, &rest, &part->effects);
    if (rest.size() < 3) return fail(file, line, "voice needs BEAT TYPE and at least one NOTE:BEATS");
    if (!parseNumber(rest[0], &part->beat) || part->beat <= 0)
        return fail(file, line, "bad beat \"" + rest[0] + "\"");
    part->voice = true;
    part->type = rest[1];
    for (size_t i = 2; i < rest.size(); ++i) {
        size_t colon = rest[i].find(':');
        double beats = 0;
        if (colon == std::string::npos || !parseNumber(rest[i].substr(colon + 1), &beats) || beats <= 0) {
            return fail(file, line, "bad note \"" + rest[i] + "\" (NOTE:BEATS)");
        }
        part->notes.emplace_back(rest[i].substr(0, colon), beats);
    }
    return true;
}

bool parseDescription(const std::string& file, std::vector<Sound>* sounds) {
    std::ifstream in(file);
    if (!in) return fail(file, 0, "cannot read the description");
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        std::vector<std::string> w = words(raw.substr(0, raw.find('#')));
        if (w.empty()) continue;
        if (w[0] == "sound") {
            Sound s;
            s.line = line;
            if (w.size() != 2 && !(w.size() == 4 && w[2] == "norm"))
                return fail(file, line, "sound NAME [norm DB]");
            s.name = w[1];
            if (s.name.size() < 5 || s.name.compare(s.name.size() - 4, 4, ".mp3") != 0 ||
                s.name.find('/') != std::string::npos) {
                return fail(file, line, "a sound's name is a plain file name ending in .mp3");
            }
            if (w.size() == 4 && !parseNumber(w[3], &s.norm))
                return fail(file, line, "bad norm \"" + w[3] + "\"");
            sounds->push_back(s);
            continue;
        }
        if (sounds->empty()) return fail(file, line, "\"" + w[0] + "\" before the first sound");
        Part part;
        part.line = line;
        if (w[0] == "layer") {
            splitEffects(w, 1, &part.synth, &part.effects);
            if (part.synth.empty()) return fail(file, line, "layer needs synth arguments");
        } else if (w[0] == "voice") {
            if (!parseVoice(w, file, line, &part)) return false;
        } else {
            return fail(file, line, "unknown statement \"" + w[0] + "\"");
        }
        sounds->back().parts.push_back(part);
    }
    for (const Sound& s : *sounds) {
        if (s.parts.empty()) return fail(file, s.line, s.name + " has no layer or voice");
    }
    return true;
}

// Runs a program with these arguments and waits; true when it exits with 0 and, for sox,
// reported no clipped sample. Its standard error is passed on.
bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int errPipe[2];
    if (pipe(errPipe) != 0) {
        std::perror("soundgen: pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errPipe[1]);
    std::string err;
    char chunk[4096];
    for (ssize_t n; (n = read(errPipe[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        err.append(chunk, static_cast<size_t>(n));
    }
    close(errPipe[0]);
    std::string line;
    for (const auto& a : args) line += a + " ";
    if (spawned != 0) {
        std::fprintf(stderr, "soundgen: cannot run %s (is it installed? scripts/setup installs it)\n",
                     argv[0]);
        return false;
    }
    std::fputs(err.c_str(), stderr);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "soundgen: failed: %s\n", line.c_str());
        return false;
    }
    if (err.find("clipped") != std::string::npos) {
        std::fprintf(stderr, "soundgen: clipped samples (lower the level before the effect that clips): %s\n",
                     line.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> soxOut(const std::string& path) {
    // -R: the noise generators repeat, so every build makes the same sounds.
    // -D: no dither, so silence stays exactly zero.
    // The null input at the output's rate: otherwise it runs at 48 kHz and a resampler,
    // which overshoots on a full-scale wave, joins the chain.
    return {"sox", "-R", "-D", "-r", kRate, "-n", "-r", kRate, "-c", "1", "-b", "16", path};
}

std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

bool renderLayer(const Part& part, const std::string& path) {
    std::vector<std::string> args = soxOut(path);
    args.push_back("synth");
    args.insert(args.end(), part.synth.begin(), part.synth.end());
    args.insert(args.end(), {"gain", kSynthHeadroomDb});
    args.insert(args.end(), part.effects.begin(), part.effects.end());
    return run(args);
}

bool renderVoice(const Part& part, const std::string& dir, const std::string& path, double* seconds) {
    std::vector<std::string> concat = {"sox", "-R", "-D"};
    *seconds = 0;
    for (size_t i = 0; i < part.notes.size(); ++i) {
        const double length = part.notes[i].second * part.beat;
        *seconds += length;
        const std::string notePath = dir + "note" + std::to_string(i) + ".wav";
        std::vector<std::string> args = soxOut(notePath);
        if (part.notes[i].first == "-") {
            args.insert(args.end(), {"trim", "0", fmt(length)});
        } else {
            args.insert(args.end(), {"synth", fmt(length), part.type, part.notes[i].first, "gain",
                                     kSynthHeadroomDb, "fade", "q", fmt(kNoteFadeIn), fmt(length),
                                     fmt(std::min(kNoteFadeOut, length / 2))});
        }
        if (!run(args)) return false;
        concat.push_back(notePath);
    }
    concat.push_back(path);
    concat.insert(concat.end(), part.effects.begin(), part.effects.end());
    return run(concat);
}

bool makeSound(const Sound& s, const std::string& work, const std::string& out, const std::string& file) {
    const std::string dir = work + s.name.substr(0, s.name.size() - 4) + "/";
    mkdir(dir.c_str(), 0755);
    std::vector<std::string> partPaths;
    double voiceSeconds = -1;
    for (size_t i = 0; i < s.parts.size(); ++i) {
        const Part& part = s.parts[i];
        const std::string partPath = dir + "part" + std::to_string(i) + ".wav";
        if (part.voice) {
            const std::string noteDir = dir + "voice" + std::to_string(i) + "-";
            double seconds = 0;
            if (!renderVoice(part, noteDir, partPath, &seconds))
                return fail(file, part.line, "cannot make this voice of " + s.name);
            if (voiceSeconds >= 0 && std::abs(seconds - voiceSeconds) > 1e-6) {
                return fail(
                    file, part.line,
                    "this voice lasts " + fmt(seconds) + " s, the one before " + fmt(voiceSeconds) + " s");
            }
            voiceSeconds = seconds;
        } else if (!renderLayer(part, partPath)) {
            return fail(file, part.line, "cannot make this layer of " + s.name);
        }
        partPaths.push_back(partPath);
    }
    const std::string wave = work + s.name.substr(0, s.name.size() - 4) + ".wav";
    std::vector<std::string> mix = {"sox", "-R", "-D"};
    if (partPaths.size() > 1) mix.push_back("-m");
    for (const std::string& p : partPaths) {
        // Scaled so the sum cannot clip; the final norm sets the level.
        if (partPaths.size() > 1)
            mix.insert(mix.end(), {"-v", fmt(1.0 / static_cast<double>(partPaths.size()))});
        mix.push_back(p);
    }
    mix.insert(mix.end(), {"-b", "16", wave, "norm", fmt(s.norm)});
    if (!run(mix)) return fail(file, s.line, "cannot mix " + s.name);
    // Constant bit rate; lame's info tag carries the encoder delay and padding, so the
    // decoder gives back exactly the wave's samples.
    return run({"lame", "--quiet", "-q", "2", "-b", "128", wave, out + s.name});
}

}  // namespace

int main(int argc, char** argv) {
    std::string description, work, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key == "--description")
            description = argv[i + 1];
        else if (key == "--work")
            work = argv[i + 1];
        else if (key == "--out")
            out = argv[i + 1];
    }
    if (description.empty() || work.empty() || out.empty()) {
        std::fprintf(stderr, "usage: soundgen --description FILE --work DIR --out DIR\n");
        return 2;
    }
    if (work.back() != '/') work += '/';
    if (out.back() != '/') out += '/';
    mkdir(work.c_str(), 0755);
    mkdir(out.c_str(), 0755);
    std::vector<Sound> sounds;
    if (!parseDescription(description, &sounds)) return 1;
    for (const Sound& s : sounds) {
        if (!makeSound(s, work, out, description)) return 1;
    }
    std::printf("soundgen: %zu sounds in %s\n", sounds.size(), out.c_str());
    return 0;
}
