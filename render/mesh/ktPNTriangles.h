// Curved-triangle tessellation: every triangle of a mesh with vertex normals becomes a cubic
// triangular Bezier patch for the position and a quadratic one for the normal, built from its
// corner positions and normals, sampled on a regular triangular grid. Texture coordinates and
// colours are interpolated linearly. Each source triangle gets a grid of its own in the target.
#pragma once

#include <cstdint>

class ktMeshBase;

// Fills target (created with the source's format, 32-bit indices added above 65,536 vertices)
// with level `level` grids: (L+2)(L+3)/2 vertices and (L+1)^2 triangles per source triangle.
// False, target untouched, when the source has no normals, the level is negative or the counts
// would not fit.
bool TessellatePN(ktMeshBase* source, ktMeshBase* target, int level, bool linearNormals);
// Both patches at barycentric (u, v, w): u weighs the first corner, v the second, w the third.
// controls: K0..K9, normals: Q0..Q5, three floats each. The normal is made unit length when it
// is not zero.
void EvalPNPatch(const float controls[30], const float normals[18], float u, float v, float w,
                 float* position, float* normal);
// The first three bytes times factor, each truncated and kept to 8 bits; the fourth copied.
void ScaleColor(const uint8_t colour[4], uint8_t out[4], float factor);
