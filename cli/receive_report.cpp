/*
 * Sends each happening of a receive to the console in one of two forms, chosen once by json_: an
 * event for scripts or readable lines for a person. The wording comes from helper functions; this
 * code decides which form, whether to speak at all and when to redraw. Declines and registrations
 * each pass a limiter first, and leftOutLines later tells what those held back.
 */
#include "cli/receive_report.h"

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/event_lines.h"

namespace ferrolan_cli {

void ReceiveReport::lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) printLine(Stream::output, line);
}

void ReceiveReport::listening(const ListeningFacts& facts) {
  if (json_) {
    printEvent(listeningEvent(facts.port, facts.addresses, facts.fingerprint));
    // The event carries only the port in use, so a move, say from 53317 to 53318, is told in a
    // separate warning. The readable lines hold that note themselves.
    if (facts.port != 0 && facts.askedPort != 0 && facts.port != facts.askedPort) {
      warn("port " + std::to_string(facts.askedPort) + " is taken by another program; listening on port " +
           std::to_string(facts.port));
    }
  } else if (facts.port == 0) {
    printLine(Stream::output, "Not listening: no network to listen on now; waiting for one");
  } else {
    lines(listeningLines(facts));
  }
}

void ReceiveReport::request(const localsend::IncomingRequest& request) {
  if (json_) {
    printEvent(requestEvent(request));
  } else {
    lines(requestLines(request));
  }
}

void ReceiveReport::ask() { printQuestion(promptText()); }

void ReceiveReport::declinedWithoutTerminal(const localsend::IncomingRequest& request, localsend::SteadyNanos now) {
  // The namespace is spelled out because the plain name would find this method instead of the
  // function that builds the sentence. Both kinds of decline draw on the same limiter.
  if (declines_.allow(now)) warn(ferrolan_cli::declinedWithoutTerminal(request));
}

void ReceiveReport::declinedUntrusted(const localsend::Offer& offer, localsend::SteadyNanos now) {
  if (declines_.allow(now)) warn(ferrolan_cli::declinedUntrusted(offer));
}

void ReceiveReport::leftOutLines(localsend::SteadyNanos now) {
  if (const std::size_t count = declines_.leftOut(now); count > 0) warn(leftOutDeclines(count));
  if (const std::size_t count = registrations_.leftOut(now); count > 0) warn(leftOutRegistrations(count));
}

void ReceiveReport::text(const localsend::TextMessage& text) {
  if (json_) {
    printEvent(textEvent(text));
  } else {
    lines(textLines(text));
  }
}

void ReceiveReport::registered(const localsend::DeviceInfo& info, const std::string& address, bool verified,
                               localsend::SteadyNanos now) {
  // A person does not need to hear of every device that says hello.
  if (json_ && registrations_.allow(now)) printEvent(registeredEvent(info, address, verified));
}

void ReceiveReport::outcome(const localsend::ReceiveOutcome& outcome) {
  if (json_) {
    printEvent(outcomeEvent(outcome));
  } else {
    lines(outcomeLines(outcome));
  }
}

void ReceiveReport::stopped() {
  if (json_) {
    printEvent(stoppedEvent());
  } else {
    printLine(Stream::output, "Stopped.");
  }
}

void ReceiveReport::progress(const std::optional<localsend::ReceiveProgress>& progress, localsend::SteadyNanos now,
                             bool secondTick) {
  if (!progress) {
    meterRunning_ = false;
    // Forgetting the last count lets the next receive report even if it starts at the same number
    // of bytes.
    lastReported_.reset();
    if (!json_) clearStatus();
    return;
  }
  // A new receive gets a fresh meter, so the speed of the one before does not count in it. This
  // relies on a call without progress between the two.
  if (!meterRunning_) meter_ = ProgressMeter();
  meterRunning_ = true;
  meter_.add(now, progress->receivedBytes);
  if (json_) {
    // An empty lastReported_ differs from every number, so the first second tick writes an event
    // even at 0 bytes. Bytes that arrive between ticks are picked up by the next tick, because
    // lastReported_ changes only on writing.
    if (secondTick && progress->receivedBytes != lastReported_) {
      printEvent(progressEvent(*progress));
      lastReported_ = progress->receivedBytes;
    }
    return;
  }
  showStatus(Stream::output, receiveProgressLine(*progress, meter_.speed(),
                                                 meter_.secondsLeft(progress->receivedBytes, progress->totalBytes)));
}

}  // namespace ferrolan_cli
