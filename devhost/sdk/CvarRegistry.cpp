/*
 * Holds console settings as text, together with the numbers that text reads as. New text goes
 * through accept, which may refuse or clamp it, and the result is handed to store, which checks
 * nothing itself. Config values whose setting is not registered yet wait under its name until they
 * are taken, once.
 */
#include "CvarRegistry.h"

#include <cmath>
#include <limits>

#include "NumberText.h"

namespace devhost {

bool Setting::numeric() const
{
    return parseDouble(defaultValue).has_value();
}

std::optional<std::string> Setting::accept(std::string_view text, std::string& error) const
{
    if (!numeric()) {
        return std::string(text);
    }
    if (!readFloat(text, error)) {
        return std::nullopt;
    }
    // The bounds are compared with the value as written, read in double.
    const std::optional<double> number = parseDouble(text);
    // A number out of bounds is replaced by the bound's text, not refused: with a min of 0, "-3"
    // becomes the text of 0.
    if (hasMin && *number < min) {
        return floatText(min);
    }
    if (hasMax && *number > max) {
        return floatText(max);
    }
    return std::string(text);
}

namespace {

// Truncates toward zero, saturating at the ends of int; not-a-number reads 0.
int toInt(double number)
{
    if (std::isnan(number)) {
        return 0;
    }
    // Converting a double outside the range of int is undefined, so both ends are handled before
    // the cast.
    if (number <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (number >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(number);
}

} // namespace

void Setting::store(std::string text)
{
    value = std::move(text);
    // Text that is not a number reads as 0. "2.9" gives the integer 2.
    floatValue = parseFloat(value).value_or(0.0f);
    intValue = toInt(parseDouble(value).value_or(0.0));
}

Setting* CvarRegistry::find(std::string_view name)
{
    for (const auto& setting : settings_) {
        if (setting->name == name) {
            return setting.get();
        }
    }
    return nullptr;
}

Setting& CvarRegistry::add(std::string_view name, bool& isNew)
{
    if (Setting* existing = find(name)) {
        isNew = false;
        return *existing;
    }
    isNew = true;
    // Each setting has its own allocation, so pointers and references to it stay good when the
    // vector grows.
    auto setting = std::make_unique<Setting>();
    setting->name = std::string(name);
    settings_.push_back(std::move(setting));
    return *settings_.back();
}

void CvarRegistry::setPendingValue(std::string name, std::string value, int line)
{
    // A later value for the same name replaces the earlier one, line included.
    pending_[std::move(name)] = Pending{std::move(value), line};
}

std::optional<CvarRegistry::Pending> CvarRegistry::takePendingValue(std::string_view name)
{
    if (pending_.empty()) {
        return std::nullopt;
    }
    const auto it = pending_.find(std::string(name));
    if (it == pending_.end()) {
        return std::nullopt;
    }
    Pending pending = std::move(it->second);
    pending_.erase(it);
    return pending;
}

} // namespace devhost
