// Start-up of the widget library: registers its compiled-in resources. The program and the panel
// plug-in each link the library statically and call this once before using any widget.
#pragma once

void InitWidgetResources();
