/*
 * Turns what the host reports about play into console notes, one line each. Every note is built by
 * its own override and handed to one helper, which adds the prefix and writes it to the stream.
 * Nothing is kept between calls, so each note rests only on the arguments it is given.
 */
#include "HostNotes.h"

#include <charconv>

#include "../picture/PlayRecord.h"

namespace devhost {

std::string noteNumber(float value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 1);
    if (result.ec != std::errc{}) {
        return "?";
    }
    std::string text(buffer, result.ptr);
    if (text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    // A small negative such as -0.04 is written "-0.0" and cut to "-0" above; the sign is dropped
    // because the number shown is zero.
    return text == "-0" ? "0" : text;
}

void HostNotes::note(std::string_view text)
{
    out_ << prefix << text << '\n';
}

void HostNotes::ballVelocityWritten(const Actor& ball, Vector before)
{
    const Vector& after = ball.velocity;
    // Only a strict change of sign counts as turned: a ball that had no y velocity, or is left
    // with none, gets the other note.
    const bool turned = (before.y > 0.0f && after.y < 0.0f) || (before.y < 0.0f && after.y > 0.0f);
    if (turned) {
        note("the module turned the ball back at y " + noteNumber(ball.location.y) + ": vy " +
             noteNumber(before.y) + " -> " + noteNumber(after.y));
    } else {
        note("the module set the ball moving " + noteNumber(after.x) + " " + noteNumber(after.y) + " " +
             noteNumber(after.z) + " at y " + noteNumber(ball.location.y));
    }
}

void HostNotes::ballMoved(const World& world, Goal goal)
{
    if (goal == Goal::none) {
        return;
    }
    note(std::string(goal == Goal::orangeNet ? "goal in the orange net" : "goal in the blue net") + ", |v| " +
         hostSpeedText(world.ball.velocity) + " km/h");
}

void HostNotes::moduleIssued(std::string_view command, bool log)
{
    // A command issued without the log flag is one the host keeps quiet about.
    if (log) {
        note("the module ran: " + std::string(command));
    }
}

void HostNotes::settingChangedByModule(const Setting& setting, const std::string& before)
{
    note(setting.name + " changed from \"" + before + "\" to \"" + setting.value + "\"");
}

} // namespace devhost
