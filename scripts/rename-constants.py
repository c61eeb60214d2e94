#!/usr/bin/env python3
"""Renames the kUpperCamel constants of the tree to lowerCamelCase (kMaxSize -> maxSize), across
src/, apps/, tools/, tests/ and bench/: declarations, uses and the comments that name them. String
literals are left as they are. A one-off, not part of the test command; run it on a clean tree
and commit its result alone, so that it can be run again on another tree instead of merged.

A new name collides when, where the constant is used without qualification, the name is already
an identifier of that file, of a header it includes or of a source compiled into the same unit (a
source folder's files compile together) -- a member, a parameter, a local, a function or another
constant --, when a header of a unit that sees the constant's declaration has the name, or when
two constants would get the same name. A colliding constant takes its name from RENAMED below, or else gets "Constant" appended;
each such choice is reported. The changed files are laid out again with clang-format.

Usage: rename-constants.py [--dry-run] [ROOT]
"""

import importlib.util
import os
import re
import subprocess
import sys
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_names", os.path.join(HERE, "check-names.py"))
names = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(names)

# Names chosen by hand where the plain lowerCamel name collides.
RENAMED = {
    # Keys of the recording settings and of the mouse file: the fields of the same names are
    # read and written next to them.
    "kAudioDevicesToRecord": "audioDevicesToRecordKey",
    "kAudioStreamID": "audioStreamIDKey",
    "kButton": "buttonKey",
    "kButtonNames": "buttonNamesKey",
    "kCameraDeviceUniqueID": "cameraDeviceUniqueIDKey",
    "kCompressedRecording": "compressedRecordingKey",
    "kCursorVisible": "cursorVisibleKey",
    "kDesktopBackgroundImage": "desktopBackgroundImageKey",
    "kDesktopFillColor": "desktopFillColorKey",
    "kDesktopImageStretchMode": "desktopImageStretchModeKey",
    "kEventType": "eventTypeKey",
    "kFocusRect": "focusRectKey",
    "kHideDesktop": "hideDesktopKey",
    "kHideDesktopIcons": "hideDesktopIconsKey",
    "kHotkeys": "hotkeysKey",
    "kHotspot": "hotspotKey",
    "kIOSPreviewAudio": "iosPreviewAudioKey",
    "kIOSPreviewVideo": "iosPreviewVideoKey",
    "kKeyCode": "keyCodeKey",
    "kModifiers": "modifiersKey",
    "kMouseVisualization": "mouseVisualizationKey",
    "kPath": "pathKey",
    "kPersistentUID": "persistentUIDKey",
    "kPoint": "pointKey",
    "kRecordISight": "recordISightKey",
    "kRecordMode": "recordModeKey",
    "kRecordMouse": "recordMouseKey",
    "kRecordQuality": "recordQualityKey",
    "kRecordRect": "recordRectKey",
    "kRecordScreenIndex": "recordScreenIndexKey",
    "kRecorderDisplayMode": "recorderDisplayModeKey",
    "kRestartGUIApp": "restartGUIAppKey",
    "kShowISightOnSecondaryMonitor": "showISightOnSecondaryMonitorKey",
    "kShowRecordAreaWhileRecording": "showRecordAreaWhileRecordingKey",
    "kShowStatusItem": "showStatusItemKey",
    "kSuppressScreensaver": "suppressScreensaverKey",
    "kTime": "timeKey",
    "kWheelX": "wheelXKey",
    "kWheelY": "wheelYKey",
    "kWindowNumber": "windowNumberKey",
    "kFrameRate": "frameRateKey",
    # Class constants next to accessors or fields of the same name.
    "kChannelCount": "mixChannelCount",
    "kSampleRate": "mixSampleRate",
    "kEffectDuration": "defaultEffectDuration",
    "kMinimumDuration": "shortestDuration",
    "kMinimumDurationSeconds": "shortestDurationSeconds",
    "kMaximumArgumentBytes": "largestArgumentBytes",
    "kSizeClassBytes": "sizeClassBytesEach",
    "kStripeHeightRows": "stripeRows",
    "kTimeScale": "formatTimeScale",
    "kObjectChangedNotification": "objectChangedNotificationName",
    "kUndoContext": "undoContextName",
    "kLanguages": "languageCount",
    "kIconSide": "iconSidePixels",
    "kIndentation": "indentationText",
    "kStyles": "styleNames",
    "kSpans": "spanCount",
    # Test and benchmark settings next to locals and fields of the same name.
    "kX": "areaX",
    "kY": "areaY",
    "kWidth": "areaWidth",
    "kHeight": "areaHeight",
    "kSize": "sidePixels",
    "kSteps": "drawingSteps",
    "kEvents": "eventCount",
    "kPositions": "positionCount",
    "kRecordings": "recordingCount",
    "kSounds": "soundCount",
    "kTracks": "benchTrackCount",
    "kBackground": "backgroundPixel",
    "kFps": "framesPerSecondRate",
    "kFramesPerSecond": "frameRatePerSecond",
    "kPixelsPerSecond": "pixelsPerSecondScale",
    "kScale": "scalePixels",
    "kStartSeconds": "startAtSeconds",
    "kWaitSeconds": "waitAtMostSeconds",
    "kBarHeight": "barHeightPixels",
    "kHandleWidth": "handleWidthPixels",
    "kBytesPerPixel": "storedBytesPerPixel",
    "kClock": "benchClock",
    "kFilterAttributeClassColor": "effectAttributeClassColor",
    "kFilterAttributeClassImage": "effectAttributeClassImage",
    "kFilterAttributeClassNumber": "effectAttributeClassNumber",
    "kFilterAttributeClassVector": "effectAttributeClassVector",
    "kFormatVersion": "packageFormatVersion",
    "kLineHeight": "lineHeightPixels",
    "kMargin": "marginPixels",
    "kMaximumChangedRects": "mostChangedRects",
    "kMediaFolderName": "mediaFolderFileName",
    "kMinimumFreeBytes": "leastFreeBytes",
    "kSpacing": "spacingPixels",
    "kSurfaceHeight": "surfaceHeightPixels",
    "kSurfaceWidth": "surfaceWidthPixels",
    "kVideoSource": "videoSourceKey",
    "kBandRows": "rowsPerBand",
    "kFrameTime": "oneFrameTime",
    "kFrames": "framesInAll",
    "kKeys": "keyTable",
    "kNames": "entryNames",
    "kService": "serviceBusName",
    "kTile": "tileSide",
    "kViewHeight": "viewHeightPixels",
    "kViewWidth": "viewWidthPixels",
    "kWorkers": "workerThreads",
    "kSeconds": "recordedSeconds",
}

CPP_KEYWORDS = set(
    "alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t class "
    "concept const consteval constexpr constinit const_cast continue co_await co_return co_yield "
    "decltype default delete do double dynamic_cast else enum explicit export extern false float "
    "for friend goto if inline int long mutable namespace new noexcept not nullptr operator or "
    "private protected public register reinterpret_cast requires return short signed sizeof "
    "static static_assert static_cast struct switch template this thread_local throw true try "
    "typedef typeid typename union unsigned using virtual void volatile wchar_t while xor "
    "final override".split())

IDENT = re.compile(r"\b[A-Za-z_][A-Za-z0-9_]*\b")
K_TOKEN = re.compile(r"\bk[A-Z][A-Za-z0-9_]*\b")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


class Source:
    def __init__(self, root, path):
        self.path = path
        self.relative = os.path.relpath(path, root)
        self.text = names.read(path)
        self.code = names.code_only(self.text)
        self.tokens = set(IDENT.findall(self.code))
        self.includes = INCLUDE.findall(self.text)
        # k-names used here without a qualifier ("ns::kName" and "Class::kName" are qualified).
        self.unqualified = set()
        for m in K_TOKEN.finditer(self.code):
            before = self.code[:m.start()].rstrip()
            if not before.endswith("::"):
                self.unqualified.add(m.group(0))


def main():
    args = [a for a in sys.argv[1:] if a != "--dry-run"]
    dry_run = len(args) != len(sys.argv) - 1
    root = os.path.abspath(args[0] if args else os.path.join(HERE, ".."))
    sources = {path: Source(root, path) for path in names.source_files(root)}

    declared_in = defaultdict(set)
    for source in sources.values():
        for name, _ in names.declarations(source.code):
            declared_in[name].add(source.path)
    if not declared_in:
        print("rename-constants: no kUpperCamel constant is declared; nothing to do.")
        return 0

    def resolve(source_path, included):
        for base in (os.path.join(root, "src"), os.path.dirname(source_path), root,
                     os.path.join(root, "tests")):
            candidate = os.path.normpath(os.path.join(base, included))
            if candidate in sources:
                return candidate
        return None

    closures = {}

    def closure(path):
        if path not in closures:
            seen = {path}
            stack = [path]
            while stack:
                for included in sources[stack.pop()].includes:
                    found = resolve(path, included)
                    if found and found not in seen:
                        seen.add(found)
                        stack.append(found)
            closures[path] = seen
        return closures[path]

    plain = {old: names.lower_camel(old) for old in declared_in}
    by_new = defaultdict(set)
    for old, new in plain.items():
        by_new[new].add(old)
    users = defaultdict(set)
    for source in sources.values():
        for old in source.unqualified & declared_in.keys():
            users[old].add(source.path)

    # Sources compile several to a unit, those of one folder together: what one unit sees is what
    # its sources and everything they include declare.
    folder_closure = defaultdict(set)
    for path in sources:
        if path.endswith(".cpp"):
            folder_closure[os.path.dirname(path)] |= closure(path)
    including_folders = defaultdict(set)
    for folder, seen in folder_closure.items():
        for path in seen:
            including_folders[path].add(folder)

    def seen_in(folder, new, headers_only):
        return any(new in sources[p].tokens for p in folder_closure[folder]
                   if not headers_only or p.endswith(".h"))

    def collides(old, new):
        if new in CPP_KEYWORDS or len(by_new[new] - {old}) > 0:
            return True
        # Where the constant is used without qualification, any name of the unit may be hidden
        # by it or hide it.
        for path in users[old] | declared_in[old]:
            if any(new in sources[p].tokens for p in closure(path)):
                return True
            folders = {os.path.dirname(path)} if path.endswith(".cpp") else including_folders[path]
            if path in users[old] and path.endswith(".cpp") and seen_in(os.path.dirname(path), new, False):
                return True
            # Where its declaration is only seen, a name declared in a header of the unit clashes.
            if any(seen_in(folder, new, True) for folder in folders):
                return True
        return False

    renamed = {}
    for old in sorted(declared_in):
        new = plain[old]
        if collides(old, new):
            chosen = RENAMED.get(old, new + "Constant")
            if collides(old, chosen):
                print(f"rename-constants: {old}: {new} and {chosen} both collide; left as it is.",
                      file=sys.stderr)
                continue
            where = ", ".join(sorted(os.path.relpath(p, root) for p in declared_in[old]))
            how = "chosen" if old in RENAMED else "fallback"
            print(f"rename-constants: {old} -> {chosen} ({new} collides; {how}; {where})")
            new = chosen
        renamed[old] = new
        by_new[new].add(old)

    changed = []
    for source in sources.values():
        if not K_TOKEN.search(source.text):
            continue
        out = []
        for kind, start, end in names.segments(source.text):
            piece = source.text[start:end]
            if kind != "string":
                piece = K_TOKEN.sub(lambda m: renamed.get(m.group(0), m.group(0)), piece)
            out.append(piece)
        text = "".join(out)
        if text != source.text:
            changed.append(source.path)
            if not dry_run:
                with open(source.path, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(text)
    # Names of another length move line breaks: the changed files are laid out again.
    if changed and not dry_run:
        formatter = os.environ.get("VISTREL_CLANG_FORMAT", "clang-format")
        for start in range(0, len(changed), 100):
            subprocess.run([formatter, "-i", *changed[start:start + 100]], check=True)
    print(f"rename-constants: {len(renamed)} constants renamed in {len(changed)} files.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
