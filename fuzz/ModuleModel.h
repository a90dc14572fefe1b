#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../devhost/sdk/World.h"

// A small reference model of the module's documented behaviour, written
// apart from the module's code: given what the host holds (setting values as
// text, the game world), it says which trace lines one step must produce (the
// lines logged, the commands issued, the hooks asked for, the velocities
// written) and what the module's state is afterwards.
namespace model {

// The host's choices the module must work under (qdrl-host --variant).
struct Variant {
    bool deferred = false;        // commands carried out after the outermost callback
    bool addHooks = false;        // a repeated post hook request adds a second hook
    bool silentSameValue = false; // a set to the text held notifies no one
    bool reportAllHeld = false;   // after onLoad every setting is reported, not only those that differ
    std::vector<std::string> refused; // commands the host does not carry out (qdrl-host --refuse)
};

enum Switch { minBlue, minOrange, minAll, maxBlue, maxOrange, maxAll, switchCount };

struct State {
    bool blueOn = false;
    bool orangeOn = false;
    float minBlue = 100.0f;
    float maxBlue = 220.0f;
    float minOrange = 100.0f;
    float maxOrange = 220.0f;
    std::int32_t backWall = 5040;
    std::array<bool, switchCount> record{};
};

// The fourteen settings, in registration order.
struct SettingInfo {
    const char* name;
    const char* description;
    bool bounded; // 0 to 1
};
extern const std::array<SettingInfo, 14> settings;

// Positions in `settings`; the six switches follow the order of `Switch`.
namespace at {
enum : std::size_t {
    enabled,
    blue,
    minBlue,
    orange,
    minOrange,
    maxOrange,
    maxBlue,
    firstSwitch, // qdrl_update_min_blue, then the other five
    backWall = firstSwitch + 6,
};
}
// The position of the setting of that name, or settings.size() if none.
std::size_t settingAt(std::string_view name);

// The host's getters, as the host documents them.
float floatOf(const std::string& text);
int intOf(const std::string& text);
bool boolOf(const std::string& text);

// The text a setting is registered with when the module's state is `s`.
std::string defaultText(const State& s, std::size_t setting);

// "%f" of the speed widened to double.
std::string speedText(float speed);
// Each product and sum rounded to float on its own.
float shotSpeed(const Vector& v);

// The trace lines a step must produce. Cleared, they keep their strings, so
// that the next step of an input writes its lines into the buffers the last
// one used.
class Lines {
public:
    // A new line made of `parts`.
    void add(std::initializer_list<std::string_view> parts);
    void clear() { count_ = 0; }
    std::size_t size() const { return count_; }
    const std::string& operator[](std::size_t i) const { return lines_[i]; }
    std::vector<std::string> copy() const;
    bool operator==(const std::vector<std::string>& other) const;

private:
    std::vector<std::string> lines_;
    std::size_t count_ = 0;
};

class Module {
public:
    explicit Module(Variant variant) : variant_(std::move(variant)) {}


    // What the host holds at the start of a step, by position in `settings`;
    // the model works on copies.
    std::array<std::string, 14> values;
    devhost::World world;

    bool loaded = true;
    State state;
    int carHooks = 0;
    Lines expected; // trace lines of the step, in order

    // A module file loaded afresh into a host that holds no setting yet.
    void start();
    // The state start() leaves, whatever the variant, without its lines:
    // for a host put back to a fresh load's state without loading.
    void startLoaded();
    // A setting the user set (the host accepted it and now holds `text`).
    void userSet(std::size_t setting, const std::string& text);
    void load();     // the library loaded again: state from scratch, then onLoad
    void unload();   // the library unloaded: the state goes with it
    void recreate(); // a new plug-in object, the library staying loaded
    void tick(int frames);
    void explode();

    // The six recording flags are in one of the eleven reachable states.
    bool recordingStateReachable() const;
    // Those eleven are all there is only while the host carries out every
    // command that turns a switch off.
    bool switchOffRefused() const;

private:
    void onLoad();
    void handler(std::size_t setting);
    void set(std::size_t setting, const std::string& text); // host set + notification
    void setFromCommand(std::string_view command);
    void execute(std::string_view command);
    template <typename Call>
    void callback(Call&& call);
    void filterShot();
    void recordGoalSpeed();
    bool sample(bool reportMissingBall, Vector& location, Vector& velocity);

    Variant variant_;
    int depth_ = 0;
    bool draining_ = false;
    std::vector<std::string> queued_; // commands deferred to the end of the outermost callback
};

} // namespace model
