#include "Captions.h"

namespace Captions {

QString AccessibleName(const QString &caption)
{
    QString name;
    name.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        name += caption[i];
    }
    static const QString closing = QStringLiteral(".!?:;,…。！？：；、，");
    qsizetype end = name.size();
    while (end > 0 && (closing.contains(name[end - 1]) || name[end - 1].isSpace()))
        --end;
    // A caption of punctuation alone keeps it: it is all there is to read.
    return end > 0 ? name.first(end).trimmed() : name.trimmed();
}

} // namespace Captions
