#include "Voice.h"

#include "Version.h"

#include <QCoreApplication>
#include <QLibrary>

#include <cstring>

std::unique_ptr<Voice> Voice::system()
{
    // Stays loaded for the program's life: QLibrary does not unload it when
    // it goes out of scope.
    QLibrary library(QCoreApplication::applicationDirPath()
                     + QStringLiteral("/" TAMAKORO_MODULE_FROM_BIN "/tamakoro-voice"));
    auto entry = reinterpret_cast<VoiceModuleEntry *>(library.resolve(VoiceModuleSymbol));
    if (!entry) {
        tellVoiceSilent(library.errorString());
        return {};
    }
    const VoiceModule *found = entry();
    if (!found || !found->abi || std::strcmp(found->abi, TAMAKORO_VOICE_ABI) != 0 || !found->create) {
        tellVoiceSilent(QStringLiteral("%1 is from another build of Tamakoro").arg(library.fileName()));
        return {};
    }
    return std::unique_ptr<Voice>(found->create());
}
