// The class is whole in its header; this source carries its meta-object.
#include "timeline/views/VTLClipTriggeredStatesContainerView.h"
