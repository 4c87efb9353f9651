// Rim light laid over a vehicle body: a cool glow that rises toward the
// outline, where the surface turns away from the eye.
#pragma unshaded
#pragma blend_add
#pragma depth_write_disabled

uniform float strength;
uniform float power;
uniform vec4 rim_color;

void fragment(inout Surface s) {
    float facing = clamp(dot(normalize(s.normal), normalize(s.view_dir)), 0.0, 1.0);
    float rim = pow(1.0 - facing, max(power, 0.01));
    s.albedo = rim_color.rgb * rim * strength;
    s.emission = vec3(0.0);
    s.alpha = 1.0;
}
