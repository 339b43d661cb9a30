#pragma once

#include <QString>

// What a screen reader reads for a control.
namespace Captions {

// A control's accessible name from its caption: the caption without its
// access-key marker ("&Start!!" shows Start!!; "&&" is a literal ampersand)
// and without the punctuation that ends it, which a screen reader would read
// aloud ("About.." would be "About dot dot"): "Start", "About". Spaces at
// either end go too; a caption of punctuation alone is kept as it is.
QString AccessibleName(const QString &caption);

} // namespace Captions
