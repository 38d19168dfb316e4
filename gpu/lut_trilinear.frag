#version 300 es
// The picture through the engine's 17^3 LUT by the sampler's own trilinear
// filter (GL_LINEAR), as `lumivex apply --interp trilinear` interpolates.
// Grid index k holds the value k / 16 and sits at the centre of texel k,
// (k + 0.5) / 17, so an input c of 0..1 is sampled at (c * 16 + 0.5) / 17:
// without the half texel, colours are shifted by up to half a cell and
// blended with the edge texels.
precision highp float;
precision highp int;

uniform highp usampler2D picture;  // RGB16UI: the picture's samples, 0..pictureMax
uniform float pictureMax;          // 255 or 65535
uniform highp sampler3D lut;       // RGB10_A2, 17^3, GL_LINEAR, GL_CLAMP_TO_EDGE

layout(location = 0) out uvec4 outColour;  // RGBA16UI: 16-bit samples

void main() {
    vec3 c = clamp(vec3(texelFetch(picture, ivec2(gl_FragCoord.xy), 0).rgb) / pictureMax, 0.0, 1.0);
    vec3 v = texture(lut, (c * 16.0 + 0.5) / 17.0).rgb;
    // v is code / 1023; the output sample is round(code x 65535 / 1023).
    outColour = uvec4(uvec3(clamp(v, 0.0, 1.0) * 65535.0 + 0.5), 65535u);
}
