/*
 * Writes the Turtle that lets an LV2 host find the X11 window and learn which features it needs.
 */
#include "UiDescription.h"

namespace ui {

void WriteUiManifest(std::ostream& manifest) {
  // Uses the lv2: prefix without declaring it, so the stream must already hold that declaration.
  manifest << "\n<" << UiUri
           << ">\n"
              "    a <http://lv2plug.in/ns/extensions/ui#X11UI> ;\n"
              "    <http://lv2plug.in/ns/extensions/ui#binary> <"
           << BRIMVALE_UI_BINARY
           << "> ;\n"
              "    lv2:optionalFeature <http://lv2plug.in/ns/extensions/ui#resize>,\n"
              "        <http://lv2plug.in/ns/ext/options#options> ;\n"
              "    lv2:requiredFeature <http://lv2plug.in/ns/extensions/ui#parent>,\n"
              "        <http://lv2plug.in/ns/extensions/ui#idleInterface> ;\n"
              "    lv2:extensionData <http://lv2plug.in/ns/extensions/ui#idleInterface> .\n";
}

void WriteUiLink(std::ostream& pluginDescription) {
  // Must name the same URI as the manifest entry, which is how a host gets from plugin to window.
  pluginDescription << "    <http://lv2plug.in/ns/extensions/ui#ui> <" << UiUri << "> ;\n";
}

}  // namespace ui
