// Step lines and the download bar (see progress.h). Every line goes through
// util::Printable: URLs, commands and paths come from the configuration.
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/printable.h"

namespace tessaloom::cli {
namespace {

using Clock = std::chrono::steady_clock;

// At most ten redraws a second: a fast download must not spend its time, or
// flood a slow terminal, drawing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

// "512 B", "1.5 KiB", "12.0 MiB", "1.2 GiB".
std::string size(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char buf[32];
  if (unit == 0) {
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f %s", bytes, kUnits[unit]);
  }
  return buf;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Bytes a second over the whole download so far.
std::string rate(unsigned long long received, Clock::duration elapsed) {
  const double s = std::max(seconds(elapsed), 0.001);
  return size(static_cast<double>(received) / s) + "/s";
}

class StepLines : public util::Progress {
 public:
  StepLines(std::ostream& err, bool redraw) : err_(err), redraw_(redraw) {}
  // A run that ends while the bar shows leaves it on its own line, so the
  // message that ends the run starts a line of its own.
  ~StepLines() override { endBar(); }

  void Step(std::string_view line) override {
    endBar();
    err_ << util::Printable(line) << '\n' << std::flush;
  }

  // The bar appears with the first bytes: a step told between the response
  // and its body (unpacking) is not cut by an empty bar.
  void TransferStarted(long long) override {
    started_ = Clock::now();
    drawn_ = Clock::time_point{};
  }

  void Transferred(unsigned long long received, long long total) override {
    if (!redraw_) return;
    const Clock::time_point now = Clock::now();
    if (now - drawn_ >= kRedrawEvery) draw(received, total, now);
  }

  void TransferEnded(unsigned long long received) override {
    const Clock::duration took = Clock::now() - started_;
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.1f s", seconds(took));
    std::string line = "fetched " + size(static_cast<double>(received)) + " in " + secs + " (" + rate(received, took) + ")";
    if (barShown_) {
      // Over the bar, blanking what is left of it.
      const size_t width = line.size();
      line = "\r" + line + std::string(width < barWidth_ ? barWidth_ - width : 0, ' ');
      barShown_ = false;
    }
    err_ << line << '\n' << std::flush;
  }

  void Wrote(std::string_view path) override {
    endBar();
    err_ << "wrote " << util::Printable(path) << '\n' << std::flush;
  }

 private:
  // "[#########...............]  37%  1.5 MiB / 4.0 MiB  1.2 MiB/s", or
  // without a known total "1.5 MiB  1.2 MiB/s", drawn over the last one.
  void draw(unsigned long long received, long long total, Clock::time_point now) {
    std::string bar;
    if (total > 0) {
      const double share = std::min(1.0, static_cast<double>(received) / static_cast<double>(total));
      const int filled = static_cast<int>(share * kBarWidth);
      char pct[8];
      std::snprintf(pct, sizeof pct, "%3d%%", static_cast<int>(share * 100));
      bar = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " + pct + "  " +
            size(static_cast<double>(received)) + " / " + size(static_cast<double>(total));
    } else {
      bar = size(static_cast<double>(received));
    }
    bar += "  " + rate(received, now - started_);
    const size_t width = bar.size();
    if (width < barWidth_) bar += std::string(barWidth_ - width, ' ');
    err_ << '\r' << bar << std::flush;
    barWidth_ = width;
    barShown_ = true;
    drawn_ = now;
  }

  void endBar() {
    if (!barShown_) return;
    err_ << '\n' << std::flush;
    barShown_ = false;
  }

  std::ostream& err_;
  const bool redraw_;
  Clock::time_point started_{};
  Clock::time_point drawn_{};
  bool barShown_ = false;
  size_t barWidth_ = 0;  // of the text last drawn, without its padding
};

}  // namespace

ProgressMode progressMode(const char* env, bool terminal) {
  const std::string v = env ? env : "";
  if (v == "0") return ProgressMode::kOff;
  if (v == "1") return ProgressMode::kLines;
  return terminal ? ProgressMode::kTerminal : ProgressMode::kOff;
}

std::unique_ptr<util::Progress> newProgress(ProgressMode mode, std::ostream& err) {
  if (mode == ProgressMode::kOff) return std::make_unique<util::Progress>();
  return std::make_unique<StepLines>(err, mode == ProgressMode::kTerminal);
}

std::unique_ptr<util::Progress> progressForStderr(std::ostream& err) {
  return newProgress(progressMode(std::getenv("TESSALOOM_PROGRESS"), ::isatty(STDERR_FILENO) == 1), err);
}

}  // namespace tessaloom::cli
