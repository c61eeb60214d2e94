#!/usr/bin/env python3
"""Writes the built-in compositions into resources/QuartzObjects/:
- "Particle1.png": the comet's sprite, a soft white glow (64 x 64, RGBA, radial falloff);
- "Comet1.qtz": the comet composition in our XML property-list format, publishing "Color" and
  "Particles".
Plain Python (zlib PNG writer); the results are kept in the tree, so run this again only to
change them."""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "QuartzObjects")
SIDE = 64


def glow_png():
    raw = bytearray()
    centre = (SIDE - 1) / 2
    for y in range(SIDE):
        raw.append(0)
        for x in range(SIDE):
            d = math.hypot(x - centre, y - centre) / (SIDE / 2)
            # A bright core that fades smoothly to nothing at the edge.
            a = max(0.0, 1.0 - d) ** 2 * 0.85 + max(0.0, 1.0 - d * 3) * 0.15
            a = min(1.0, a)
            raw += bytes((255, 255, 255, round(a * 255)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIDE, SIDE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    return png


COMET = """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>VistrelComposition</key>
	<integer>1</integer>
	<key>generator</key>
	<string>comet</string>
	<key>inputs</key>
	<array>
		<dict>
			<key>key</key>
			<string>Color</string>
			<key>name</key>
			<string>Color</string>
			<key>type</key>
			<string>color</string>
			<key>default</key>
			<array>
				<real>1</real>
				<real>0.93</real>
				<real>0.8</real>
				<real>1</real>
			</array>
		</dict>
		<dict>
			<key>key</key>
			<string>Particles</string>
			<key>name</key>
			<string>Particles</string>
			<key>type</key>
			<string>number</string>
			<key>default</key>
			<real>300</real>
			<key>min</key>
			<real>0</real>
			<key>max</key>
			<real>1000</real>
		</dict>
	</array>
	<key>resources</key>
	<array>
		<string>Particle1.png</string>
	</array>
</dict>
</plist>
"""


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "Particle1.png"), "wb") as f:
        f.write(glow_png())
    with open(os.path.join(OUT, "Comet1.qtz"), "w") as f:
        f.write(COMET)


if __name__ == "__main__":
    main()
