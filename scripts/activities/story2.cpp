/*
 * Supplies one story line as constant data: six missions in STORY and their keys, timings, wording
 * and unlock rule in LINE. The constructor hands LINE to story_activity, whose machine does the
 * running. That machine holds a reference to the record and the record holds a span over the
 * missions, so both must outlive every instance, which static storage gives them. Progress is kept
 * in the stats keys hist2, hist2_on and hist2_base.
 */
#include "activities/story2.h"

#include "root/main.h"

namespace vq {

// Row order is part of the save: hist2 counts the rows done, so inserting or moving a row changes
// where a running game stands. The first row is absolute, so a player who already has one matón
// passes at the first examination after accepting. The others count the rise since acceptance:
// with bajas at 20 on acceptance, the third row is met at 28. The goal texts spell out the count,
// so change them together with n.
constexpr std::array<StoryMission, 6> story2::STORY{{
    {"Gente de confianza", "Ten al menos 1 matón en tu banda (EL SABUESO)", "matones", true, 1, 4000,
     {"Así que tú eres el chico de El Gato. Yo soy La Reina, y el puerto es mío.",
      "Aquí nadie trabaja solo. Quiero ver a alguien de confianza a tu lado.",
      "Contrata al menos un matón en EL SABUESO y hablamos."},
     "Bien. Quien sabe rodearse de buena gente vale el doble."},
    {"Diamantes", "Completa el golpe a la Joyería Diamante (menú J > Golpes)", "golpe_ok_joyeria", false, 1, 8000,
     {"La Joyería Diamante guarda piedras que no le pertenecen. Ahora me pertenecen a mí.",
      "Planea el golpe desde el menú J y tráeme hasta la última piedra.", nullptr},
     "Brillan bonito en mi mano, ¿verdad? Empiezas a gustarme."},
    {"Ajuste de cuentas", "Tumba a 8 pandilleros de las bandas", "bajas", false, 8, 10000,
     {"Las bandas llevan semanas robando en mis muelles. Eso se paga.",
      "Tumba a ocho de sus pandilleros. Que el mensaje llegue claro.", nullptr},
     "Ocho menos. Las bandas ya saben a quién no deben tocar."},
    {"Mercancía de lujo", "Exporta un superdeportivo al muelle (menú J > Golpes)", "exportados", false, 1, 12000,
     {"Tengo un comprador al otro lado del mar que paga fortunas por un superdeportivo.",
      "Consíguelo y sácalo por el muelle. Sin un arañazo.", nullptr},
     "El barco ya ha zarpado. Mi comprador está encantado, y yo también."},
    {"Fuego pesado", "Roba el tanque de la ZONA MILITAR del puerto", "tanques", false, 1, 18000,
     {"El ejército guarda un tanque en la ZONA MILITAR del puerto. Lo quiero.",
      "No me mires así. En este negocio, el del cañón más grande pone las reglas.",
      "Entra, súbete y sácalo de allí. Del resto me encargo yo."},
     "Un tanque en mi almacén. Ahora nadie se atreve a discutirme nada."},
    {"El ático", "Completa el golpe al ático de Torre Sombra (menú J > Golpes)", "golpe_ok_torre", false, 1, 40000,
     {"Ya no eres un recadero: eres mi socio. Y los socios se reparten lo grande.",
      "El ático de Torre Sombra esconde la caja fuerte más rica de la ciudad.",
      "Planea el golpe desde el menú J. Es el último, y el mejor."},
     "Lo hemos conseguido, socio. El puerto es tan tuyo como mío."},
}};

// Values are matched to StoryLine by position, so a field added there must be added here in the
// same place. XP grows by 200 a mission, from 600 for the first to 1600 for the sixth. The rank
// test guards the menu row alone: a mission already accepted keeps counting whatever the rank does
// later.
constexpr StoryLine story2::LINE{
    "La Reina", "hist2", "hist2_on", "hist2_base", story2::STORY, 1.0, 600, 200, true,
    [](const vq::main& m) { return m.rank() >= 2; },
    "Reina {}/{}: {}", "{} ({}/{}). Pago {} €.", "{}. Pago {} €.",
    "La Reina del Puerto", "Alguien importante quiere conocerte cuando seas Atracador.",
    "La Reina del Puerto: COMPLETADA", "El puerto es tuyo.",
    "LA REINA · {}", "LA REINA · {}: {} ({}/{})", {0.85f, 0.5f, 1.0f}, {0.85f, 0.5f, 1.0f},
    "Vuelve a la guarida cuando quieras el siguiente trabajo.",
    "ha terminado la historia de LA REINA DEL PUERTO", false};

// LINE is constexpr, so it is ready before the machine's constructor reads its interval.
story2::story2() : story_activity("Story2", LINE) {}

}  // namespace vq
