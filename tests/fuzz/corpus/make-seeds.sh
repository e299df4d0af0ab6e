#!/usr/bin/env bash
# Makes the seed corpus of every fuzz target in the folders beside this script. Run from the
# source root after a build (the pack seeds need build/bin/ktpack): tests/fuzz/corpus/make-seeds.sh
# Every seed is small on purpose: libFuzzer takes its longest seed as the input size it tries.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ktpack=${KTPACK:-$(pwd)/build/bin/ktpack}
d3d9gl=${KT_D3D9_GL:-$(pwd)/build/bin/d3d9_gl}
win32_unit=${WIN32_UNIT:-$(pwd)/build/bin/win32_unit}
ff() { ffmpeg -loglevel error -y "$@"; }
cd "$here"
mkdir -p avi pack script image_bmp image_tga image_jpeg image_png texture font wav mpg mp3 ui track \
  shader effect particle meshchunk effectfile asm cursor icon crop

# AVI: MPEG-4 part 2 video with PCM sound, and video alone, a few frames each.
ff -f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 0.12 \
   -c:v mpeg4 -vtag XVID -q:v 20 -g 2 -c:a pcm_u8 -ac 1 -ar 8000 avi/xvid_u8.avi
ff -f lavfi -i testsrc=size=48x16:rate=10 -t 0.3 -c:v mpeg4 -vtag DIVX -q:v 25 -bf 1 avi/divx_bframes.avi

# Images: each kind the readers take, 8 x 8 or smaller.
ff -f lavfi -i testsrc=size=8x6 -frames:v 1 -pix_fmt bgr24 image_bmp/bgr24.bmp
ff -f lavfi -i testsrc=size=5x3 -frames:v 1 -pix_fmt pal8 image_bmp/pal8.bmp
ff -f lavfi -i testsrc=size=8x6 -frames:v 1 -pix_fmt bgra image_tga/bgra_rle.tga
ff -f lavfi -i testsrc=size=8x6 -frames:v 1 -pix_fmt bgr24 -rle 0 image_tga/bgr24.tga
ff -f lavfi -i testsrc=size=16x16 -frames:v 1 -q:v 10 image_jpeg/colour.jpg
ff -f lavfi -i testsrc=size=16x8 -frames:v 1 -pix_fmt gray -q:v 10 image_jpeg/grey.jpg
ff -f lavfi -i testsrc=size=8x8 -frames:v 1 -pix_fmt rgba image_png/rgba.png
ff -f lavfi -i testsrc=size=8x8 -frames:v 1 -pix_fmt pal8 image_png/pal8.png
ff -f lavfi -i testsrc=size=8x8 -frames:v 1 -pix_fmt gray16be image_png/grey16.png
cp image_bmp/* image_tga/* image_jpeg/* image_png/* texture/

# WAV: 16-bit stereo and 8-bit mono.
ff -f lavfi -i sine=frequency=440:sample_rate=8000 -t 0.02 -ac 2 -c:a pcm_s16le wav/s16_stereo.wav
ff -f lavfi -i sine=frequency=440:sample_rate=8000 -t 0.02 -ac 1 -c:a pcm_u8 wav/u8_mono.wav

# Packs: a folder of two small files through the engine's own pack writer.
tmp=$(mktemp -d)
printf 'Button ok\n  Pos 10+2 20*3\n  Color RGBA(255,128,0,255)\n' > "$tmp/ui.txt"
printf 'raw bytes\001\002\003' > "$tmp/data.bin"
"$ktpack" pack/two.pack "$tmp" >/dev/null
rm -r "$tmp"

# Script text: the shapes the script parsers read.
cat > script/values.txt <<'TEXT'
// comment line
Window main
	Pos 294-210 12*3+1
	Size 0x20 -5/0
	Color RGBA(255,128,0,255) RGB(1,2,3) 0xFF00FF00
	Visible true FALSE 0 1.5e3
	Name "a b"	tab	separated
TEXT

# Font: two glyphs in 8 x 8 cells (count, {code, w, h, coverage}..., cell w, cell h, 256
# advances), the layout the font maker writes.
python3 - <<'PY'
import struct
records = [(0x41, 4, 5, bytes(range(0, 200, 10))), (0xA4A4, 8, 8, bytes([255]) * 64)]
out = struct.pack('<I', len(records))
for code, w, h, cov in records:
    out += struct.pack('<HBB', code, w, h) + cov
out += struct.pack('<II', 8, 8) + struct.pack('<256I', *([6] * 256))
open('font/two_glyphs.fon', 'wb').write(out)
PY

# MPEG program streams (MPEG-1 video with MPEG audio, MPEG-2 video with AC-3) and MP3.
ff -f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=frequency=440:sample_rate=32000 -t 0.12 \
   -c:v mpeg1video -q:v 20 -c:a mp2 -b:a 32k -ac 1 -f mpeg mpg/mpeg1_mp2.mpg
ff -f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.12 \
   -c:v mpeg2video -q:v 20 -c:a ac3 -b:a 64k -ac 1 -f vob mpg/mpeg2_ac3.mpg
# A hostile program stream: an MPEG-2 stream of 64 x 64 pictures whose sequence header and
# extension say 8191 x 8191, so each picture shown is taken at the largest size (as picture_bench
# makes it).
es=$(mktemp --suffix=.m2v)
ff -f lavfi -i testsrc2=size=64x64:rate=25 -frames:v 10 -c:v mpeg2video -q:v 31 -f mpeg2video "$es"
python3 - "$es" <<'PY'
import sys
v = bytearray(open(sys.argv[1], 'rb').read())
seq, ext = v.find(b'\x00\x00\x01\xb3'), v.find(b'\x00\x00\x01\xb5')
v[seq + 4] = v[seq + 5] = v[seq + 6] = 0xFF       # 4095 x 4095
v[ext + 5] &= 0xFE                                # + 4096 across ...
v[ext + 6] = (v[ext + 6] & 0x1F) | 0x80 | 0x20    # ... and down
ps = bytearray(b'\x00\x00\x01\xba\x21\x00\x01\x00\x01\x80\x00\x01'
               b'\x00\x00\x01\xbb\x00\x09\x80\x00\x01\x04\xe1\xff\xe0\xe0\x2e')
for at in range(0, len(v), 2000):
    part = v[at:at + 2000]
    n = len(part) + 1
    ps += b'\x00\x00\x01\xe0' + bytes([n >> 8, n & 0xFF, 0x0F]) + part
open('mpg/largest_size.mpg', 'wb').write(ps)
PY
rm "$es"
ff -f lavfi -i sine=frequency=440:sample_rate=22050 -t 0.1 -c:a libmp3lame -b:a 32k -ac 1 mp3/mono.mp3

# UI, track, shader and effect scripts: the shapes their readers take.
cat > ui/panel_button.ui <<'TEXT'
DefaultBorderWidth 0
Object Panel
{
Name Bar
RectWH 0 0 200 20
Align Top
Alpha 0.5
Object Button
{
Name Ok
Rect 1 2 30 18
}
}
Clone Bar
{
Name Bar2
}
TrackGroup
{
Name G
Track Bar
{
Move 0 9 1 2 3
AlphaLerp 0 9 1 2
SetColor 0 RGB(1,2,3)
}
}
PlayTrack G -1
OnClick Ok
{
PlayTrack G 1
}
EventRect R
{
Name R
RectWH 0 0 50 50
}
TEXT
cat > track/group.trk <<'TEXT'
TrackGroup
{
Name H
Track Menu
{
Move 0 3 9 9 9
Image 1 b.png
Hide 4
ColorLerp 0 9 RGB(8,9,10) 2
}
}
TEXT
printf 'Shader a.png\n{\n{\nMap a.png\nBlend Add\n}\n}\n' > shader/map_blend.shd
printf 'Name Water\nTextureID bump waves\nTexture base sand.png\nAlias eye eyePos\nSet amount 294-210\nSetVec4 tint 1 0.5 0 1\nSetMat4 warp 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n' \
  > effect/water.fxs

# Particle-system files and the mesh emitter's saved form, in the layout the engine's writers
# use: chunk = id, payload size, payload; a list ends with 0xFFFFFFFF. A system holds its
# parameters, an emitter, forces and child systems.
python3 - <<'PY'
import struct
def chunk(i, payload): return struct.pack('<II', i, len(payload)) + payload
def floats(*v): return struct.pack('<%df' % len(v), *v)
def params(count, mode=0, texture=b'spark.png', keys=2, life=1):
    p = floats(0, 1, 0) + floats(0, 2, 0) + floats(1) + floats(0.5) + struct.pack('<I', mode)
    p += texture + b'\0' + struct.pack('<i', count)
    p += floats(0, 2, 1, 0.2, life, 0.5, 0.3, 0.1, 0, 6.28, 0.2, 0.05, 0.1, 1, 0.1)
    p += struct.pack('<I', keys) + struct.pack('<16I', *([0xFFFF8000, 0x00FF0000] + [0] * 14))
    return p + struct.pack('<II', 5, 2)
def system(body): return chunk(0x20000, body + struct.pack('<I', 0xFFFFFFFF))
# The mesh emitter: type name, then the mesh-data chunk (format, vertex count, index count,
# vertex bytes, vertices, index bytes, 16-bit indices); format 0x142 is 24 bytes a vertex.
quad = b''.join(floats(x, 0, z, 0, 1, 0) for x, z in ((0, 0), (1, 0), (1, 1), (0, 1)))
idx = struct.pack('<6H', 0, 1, 2, 0, 2, 3)
mesh = struct.pack('<IIII', 0x142, 4, 6, len(quad)) + quad + struct.pack('<I', len(idx)) + idx
mesh_emitter = b'Mesh\0' + chunk(0x10011, mesh)
empty_mesh_emitter = b'Mesh\0' + chunk(0x10011, struct.pack('<5I', 0, 0, 0, 0, 0))
child = system(chunk(0x20001, params(4, mode=1, texture=b'')) +
               chunk(0x20100, b'Sphere\0' + floats(0.5, 0.1)))
files = {
    'particle/disk_forces.kps': system(
        chunk(0x20001, params(8)) + chunk(0x20100, b'Disk\0' + floats(0, 1, 0, 2, 0.5)) +
        chunk(0x20200, b'Acc\0' + floats(0, -1, 0)) +
        chunk(0x20200, b'Wave\0' + floats(1, 0, 0, 0.5, 2))) + struct.pack('<I', 0xFFFFFFFF),
    'particle/points_child.kps': chunk(0x10, b'skipped') + system(
        chunk(0x20001, params(6)) +
        chunk(0x20100, b'Points\0' + struct.pack('<I', 2) + floats(0, 0, 0, 1, 1, 1)) +
        chunk(0x20200, b'Twirl\0' + floats(0, 0, 0, 0, 1, 0, 2)) + child),
    'particle/mesh.kps': system(chunk(0x20001, params(5)) + chunk(0x20100, mesh_emitter)),
    # A life of NaN: the parameters are refused, and the rest of the list still loads.
    'particle/nan_life.kps': system(
        chunk(0x20001, params(8, life=float('nan'))) +
        chunk(0x20200, b'Acc\0' + floats(0, -1, 0))) + struct.pack('<I', 0xFFFFFFFF),
    'meshchunk/quad.bin': mesh_emitter,
    'meshchunk/empty.bin': empty_mesh_emitter,
}
for name, data in files.items():
    open(name, 'wb').write(data)
PY

# The crop tool: a block's lines, a zero byte, then the frame each "Image" line names (as
# f.png, f.tga, f.bmp or f.jpg).
tmp=$(mktemp -d)
ff -f lavfi -i testsrc=size=8x8 -frames:v 1 -pix_fmt rgba "$tmp/f.png"
ff -f lavfi -i testsrc=size=8x6 -frames:v 1 -pix_fmt bgra "$tmp/f.tga"
{ printf 'Output walk.ui\nAnchor 4 4\nSpeed 12\nName Walk\nImage f.png\nName Run\nImage f.jpg\n}\n\0'
  cat "$tmp/f.png"; } > crop/png.bin
{ printf 'Output a.ui\nAnchor -3 2*4\nName T\nImage f.tga\nOutput ../b.ui\nName /x\nImage f.tga\n}\n\0'
  cat "$tmp/f.tga"; } > crop/tga.bin
rm -r "$tmp"

# Effect files: parameters with semantics, arrays and samplers, techniques with passes and
# render, sampler and shader assignments.
cat > effectfile/lit.fx <<'TEXT'
uniform mat4 wvp : WorldViewProjection;
layout(binding = 1) uniform sampler2D base : Diffuse;
uniform vec4 lights[2] : LightColour;
void vsMain() { gl_Position = wvp * vec4(0.0); }
void psMain() { }
technique Lit {
  pass P0 { VertexShader = vsMain; PixelShader = psMain; ZEnable = TRUE; ZFunc = LESSEQUAL;
            AlphaBlendEnable = TRUE; SrcBlend = SRCALPHA; DestBlend = INVSRCALPHA; }
  pass { CullMode = NONE; PixelShader = NULL; }
}
technique { pass { ZWriteEnable = FALSE; } }
TEXT

# Shader assembly: the programs of the d3d9 gl test's case table (every instruction family of
# vs_1_1 to vs_3_0 and ps_1_1 to ps_3_0), written out by that test itself.
rm -f asm/*.asm
KT_ASM_SEEDS="$here/asm" SDL_VIDEODRIVER=offscreen "$d3d9gl" \
  --gtest_filter='Assembly.EachInstructionFamilyDrawsItsHandWorkedValue' >/dev/null

# Cursors and icons: the valid files the cursor reader's tests make (every image kind, several
# sizes, an animation).
KT_WRITE_CURSOR_SEEDS="$here" "$win32_unit" --gtest_filter=CursorFile.TheFuzzSeedsAreFilesTheseTestsMake >/dev/null

# An HLSL effect file: the ktshader tests' fixture.
cp ../../tools/ktshader/glow.fx effectfile/hlsl.fx
