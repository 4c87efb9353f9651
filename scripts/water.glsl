// The near sea: long swells and shorter chop lift the vertices, two drifting
// normal maps ripple the surface, and foam gathers on the crests along the
// cells of the foam picture. `choppy` scales the waves; until it is first set
// it reads 0, which counts as the calm 1.0.

uniform sampler2D normal_a;
uniform sampler2D normal_b;
uniform sampler2D foam_noise;
uniform float choppy;

// Clamped so the highest crest (0.6 m per unit) stays well inside the sea's
// 2 m culling margin.
float chop_amount() { return clamp(choppy > 0.0 ? choppy : 1.0, 0.0, 3.0); }

const float WAVE_TOTAL = 0.6;

// One wave: direction (xy), wavelength and amplitude (zw).
vec3 wave(vec2 p, float t, vec4 w) {
    float k = 6.2831853 / w.z;
    float omega = sqrt(9.8 * k);
    vec2 d = normalize(w.xy);
    float ph = k * dot(d, p) - omega * t;
    // Height, and its slope along x and z.
    return vec3(w.w * sin(ph), w.w * k * cos(ph) * d);
}

// Height and slope of the water at a world point.
vec3 waves(vec2 p, float t, float chop) {
    vec3 h = wave(p, t, vec4(1.0, 0.35, 60.0, 0.28));
    h += wave(p, t, vec4(0.7, 1.0, 31.0, 0.16));
    h += wave(p, t, vec4(-0.4, 1.0, 17.0, 0.10));
    h += wave(p, t, vec4(1.0, -0.6, 9.0, 0.06));
    return h * chop;
}

void vertex(inout Vertex v) {
    float chop = chop_amount();
    vec3 world = (u_model * vec4(v.position, 1.0)).xyz;
    vec3 h = waves(world.xz, u_time, chop);
    v.position.y += h.x;
    v.normal = normalize(vec3(-h.y, 1.0, -h.z));
    // How high on its wave this point rides, 0 in the troughs to 1 on the crests.
    v.color = vec4(1.0, 1.0, 1.0, clamp(h.x / (WAVE_TOTAL * max(chop, 0.01)) * 0.5 + 0.5, 0.0, 1.0));
}

void fragment(inout Surface s) {
    float chop = chop_amount();
    vec2 p = s.world_position.xz;
    vec3 na = texture(normal_a, p / 38.0 + vec2(0.011, 0.007) * u_time).xyz * 2.0 - 1.0;
    vec3 nb = texture(normal_b, p / 17.0 + vec2(-0.008, 0.013) * u_time).xyz * 2.0 - 1.0;
    vec2 ripple = (na.xy + nb.xy) * (0.18 + 0.1 * chop);
    s.normal = normalize(normalize(s.normal) + vec3(ripple.x, 0.0, ripple.y));

    // Deep blue looking down, the lighter green-blue of the slopes toward the eye.
    float facing = clamp(dot(s.normal, normalize(s.view_dir)), 0.0, 1.0);
    vec3 water = mix(vec3(0.05, 0.3, 0.36), vec3(0.02, 0.12, 0.2), facing);

    float crest = s.color.a;
    float cells = texture(foam_noise, p / 11.0 + vec2(0.0, 0.015) * u_time).r;
    float foam = smoothstep(0.62, 0.92, crest + 0.08 * (chop - 1.0)) * smoothstep(0.35, 0.62, cells);
    foam = clamp(foam * (0.6 + 0.3 * chop), 0.0, 1.0);

    s.albedo = mix(water, vec3(0.88, 0.93, 0.95), foam);
    s.alpha = 1.0;
    s.roughness = mix(0.06, 0.65, foam);
    s.metallic = 0.1;
    s.specular = 0.8;
    s.color = vec4(1.0);
}
