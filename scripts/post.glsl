// The full-screen look over the 3D view: a soft vignette and a faint grain
// that moves with time, so flat skies do not band.
#pragma screen

void fragment(inout Surface s) {
    vec3 c = texture(u_screen, s.screen_uv).rgb;
    vec2 q = s.screen_uv - 0.5;
    float vignette = 1.0 - 0.22 * smoothstep(0.18, 0.72, dot(q, q) * 1.6);
    float n = fract(sin(dot(s.screen_uv * u_viewport + fract(u_time) * 61.0, vec2(12.9898, 78.233))) * 43758.5453);
    c = c * vignette + (n - 0.5) / 255.0;
    s.albedo = clamp(c, 0.0, 1.0);
    s.alpha = 1.0;
}
