#version 300 es
// The picture through the engine's 17^3 LUT by tetrahedral interpolation,
// the way `lumivex apply` interpolates: an input c of 0..1 lies at grid
// position c * 16, between index i = min(floor(c * 16), 15) and i + 1, at
// fraction c * 16 - i. The cell is split into six tetrahedra along its
// black-white diagonal and the four corners of the one holding the colour
// are weighted. Corners are fetched by index (texelFetch), so the sampler's
// filter and the half-texel offset play no part.
precision highp float;
precision highp int;

uniform highp usampler2D picture;  // RGB16UI: the picture's samples, 0..pictureMax
uniform float pictureMax;          // 255 or 65535
uniform highp sampler3D lut;       // RGB10_A2, 17^3, red along x, green y, blue z

layout(location = 0) out uvec4 outColour;  // RGBA16UI: 16-bit samples

vec3 corner(ivec3 base, int dr, int dg, int db) {
    return texelFetch(lut, base + ivec3(dr, dg, db), 0).rgb;
}

void main() {
    vec3 c = clamp(vec3(texelFetch(picture, ivec2(gl_FragCoord.xy), 0).rgb) / pictureMax, 0.0, 1.0);
    vec3 p = c * 16.0;
    ivec3 base = min(ivec3(p), ivec3(15));
    vec3 f = p - vec3(base);
    float fr = f.r, fg = f.g, fb = f.b;

    // From the black corner one step along the largest fraction, then along
    // the second largest, to the white corner; ties as the tool breaks them.
    vec3 first, second;
    vec4 w;
    if (fr > fg) {
        if (fg > fb) {
            first = corner(base, 1, 0, 0); second = corner(base, 1, 1, 0);
            w = vec4(1.0 - fr, fr - fg, fg - fb, fb);
        } else if (fr > fb) {
            first = corner(base, 1, 0, 0); second = corner(base, 1, 0, 1);
            w = vec4(1.0 - fr, fr - fb, fb - fg, fg);
        } else {
            first = corner(base, 0, 0, 1); second = corner(base, 1, 0, 1);
            w = vec4(1.0 - fb, fb - fr, fr - fg, fg);
        }
    } else {
        if (fb > fg) {
            first = corner(base, 0, 0, 1); second = corner(base, 0, 1, 1);
            w = vec4(1.0 - fb, fb - fg, fg - fr, fr);
        } else if (fb > fr) {
            first = corner(base, 0, 1, 0); second = corner(base, 0, 1, 1);
            w = vec4(1.0 - fg, fg - fb, fb - fr, fr);
        } else {
            first = corner(base, 0, 1, 0); second = corner(base, 1, 1, 0);
            w = vec4(1.0 - fg, fg - fr, fr - fb, fb);
        }
    }
    vec3 v = w.x * corner(base, 0, 0, 0) + w.y * first + w.z * second + w.w * corner(base, 1, 1, 1);

    // v is code / 1023; the output sample is round(code x 65535 / 1023).
    outColour = uvec4(uvec3(clamp(v, 0.0, 1.0) * 65535.0 + 0.5), 65535u);
}
