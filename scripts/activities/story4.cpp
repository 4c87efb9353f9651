/*
 * Supplies the closing chapter, three missions that unlock when three other story counters are
 * high enough. It runs on the same machine as the other lines, under hist4, hist4_on and
 * hist4_base. Unlike the lines of La Reina and El Comisario, its record turns the curtain on, so a
 * final screen follows the last mission.
 */
#include "activities/story4.h"

#include "root/main.h"

namespace vq {

// The first mission looks at the band as it stands, so three matones already hired are enough. The
// second counts the rise of ganado: accepted at 250,000, it is met at 350,000.
constexpr std::array<StoryMission, 3> story4::STORY{{
    {"Todos juntos", "Ten 3 matones en tu banda", "matones", true, 3, 10000,
     {"Ha llegado la hora, chaval. El último golpe de verdad.",
      "Para esto necesito una banda entera, no un par de amigos.",
      "Ten tres matones contigo y empezamos a prepararlo."},
     "Ya tenemos banda. Ahora hace falta dinero para el equipo."},
    {"El fondo del golpe", "Gana 100.000 € más (dinero ganado en total)", "ganado", false, 100000, 20000,
     {"Un golpe así cuesta una fortuna: túneles, explosivos, sobornos.",
      "Gana cien mil euros más por la ciudad y tendremos el fondo.", nullptr},
     "El fondo está lleno. Ya no hay vuelta atrás."},
    {"El Banco Central", "Completa el GRAN GOLPE al banco (desde tu guarida)", "golpes", false, 1, 150000,
     {"Te conocí robando tiendas, y hoy vas a vaciar el Banco Central.",
      "Todo lo que te he enseñado te ha traído hasta aquí.",
      "Prepara el GRAN GOLPE desde tu guarida. Esta vez es para siempre."},
     "Devazo Voruvu entera habla de ti. Eres una leyenda, chaval."},
}};

// The two sixes equal the mission counts of story2 and story3, so a mission added to either must
// raise its threshold here, or the finale opens early. XP runs 600, 800, 1000 over the three
// missions.
constexpr StoryLine story4::LINE{
    "El Gato", "hist4", "hist4_on", "hist4_base", story4::STORY, 1.0, 600, 200, true,
    [](const vq::main& m) { return m.stat("historia") >= 7 && m.stat("hist2") >= 6 && m.stat("hist3") >= 6; },
    "Final {}/{}: {}", "{} ({}/{}). Pago {} €.", "{}. Pago {} €.",
    "Capítulo final: El Último Golpe",
    "Se desbloquea al terminar las historias de El Gato, La Reina y El Comisario.",
    "El Último Golpe: COMPLETADO", "Devazo Voruvu es tuya.",
    "EL ÚLTIMO GOLPE · {}", "FINAL · {}: {} ({}/{})", {1.0f, 0.8f, 0.25f}, {1.0f, 0.8f, 0.25f},
    "Vuelve a la guarida cuando estés listo para el siguiente paso.",
    "ha completado EL ÚLTIMO GOLPE: es la leyenda de Devazo Voruvu", true};

story4::story4() : story_activity("Story4", LINE) {}

}  // namespace vq
