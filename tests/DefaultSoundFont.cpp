#include "DefaultSoundFont.h"

#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace {

QByteArray chosen;

// The library's own function: the synthesizer module loaded the library,
// which the program does not link, so it is looked up there.
template<typename Function>
Function own(const char *name)
{
    void *library = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_NOLOAD);
    void *function = library ? dlsym(library, name) : nullptr;
    if (!function) {
        std::fprintf(stderr, "libfluidsynth.so.3 has no %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<Function>(function);
}

} // namespace

void DefaultSoundFont::set(const QByteArray &path)
{
    chosen = path;
}

extern "C" __attribute__((visibility("default"))) fluid_settings_t *new_fluid_settings(void)
{
    static const auto make = own<decltype(&new_fluid_settings)>("new_fluid_settings");
    static const auto setString = own<decltype(&fluid_settings_setstr)>("fluid_settings_setstr");
    fluid_settings_t *settings = make();
    if (settings && !chosen.isEmpty())
        setString(settings, "synth.default-soundfont", chosen.constData());
    return settings;
}
