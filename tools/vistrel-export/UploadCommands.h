#pragma once
// The video-service side of vistrel-export: --sign-in, --sign-out and INPUT --upload. The service's
// addresses come from the environment (VISTREL_VIDEO_SERVICE_BASE_URL, the client registration).

namespace vtl::tool {

// Whether the arguments ask for one of the upload commands.
bool isUploadCommand(int argc, char** argv);
// Exit status: 0 done, 1 failure (one line on standard error), 2 wrong arguments.
int runUploadCommand(int argc, char** argv);

} // namespace vtl::tool
